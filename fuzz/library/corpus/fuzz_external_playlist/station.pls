[playlist]
NumberOfEntries=2
File1=one.mp3
Title1=One
file2=https://s.example/a
