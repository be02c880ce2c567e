[playlist]
NumberOfEntries=3
File2=http://two.example/
Title2=Zwei
file999999999=http://big.example/
File99999999999999999999=http://huge.example/
