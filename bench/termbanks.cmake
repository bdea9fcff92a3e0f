# A full term bank sorted, de-duplicated and defragmented with its files written, beside
# std::sort and std::unique of the same keys in memory; a bank filled from a text file.
orvane_bench(bench_termbanks SOURCES bench_termbanks.cpp DEPS orvane_termbanks)
