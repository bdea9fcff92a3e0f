# The master file check beside cat of its two files, and the reorganization beside cp of
# MASTER.DAT, on a generated 480 MiB master file.
orvane_bench(bench_masterfile SOURCES bench_masterfile.cpp DEPS orvane_masterfile orvane_mstgen)
