# Server text form throughput beside iconv on the same text.
orvane_bench(bench_text SOURCES bench_text.cpp DEPS orvane_text)
# The real catalogue records sit beside a clone, in ../shared/data.
target_compile_definitions(bench_text PRIVATE ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
