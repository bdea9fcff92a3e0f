# Server text form and imported-text conversions, beside iconv on the same text.
orvane_bench(bench_text SOURCES bench_text.cpp DEPS orvane_text)
# The texts (tests/support/text_corpus.h); the real catalogue records sit beside a clone, in
# ../shared/data.
target_include_directories(bench_text PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(bench_text PRIVATE ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
