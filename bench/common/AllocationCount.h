// Counts heap allocations made through operator new in a benchmark binary that links
// pulsoria_bench_allocations, so steady-state loops can show they allocate nothing.
#pragma once

// Allocations since the program started; compare before and after the code measured.
long heapAllocations();
