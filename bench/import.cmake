# Reading and converting a 100 MB ISO 2709 file, beside yaz-marcdump on the same file.
orvane_bench(bench_import SOURCES bench_import.cpp DEPS orvane_import)
# The real records sit beside a clone, in ../shared/data.
target_compile_definitions(bench_import PRIVATE ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
