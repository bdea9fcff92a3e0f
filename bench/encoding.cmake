# Weighing text for its character standard, beside iconv on the same bytes.
orvane_bench(bench_encoding SOURCES bench_encoding.cpp DEPS orvane_import orvane_text)
# The Persian phrases in every standard come from the tests' fixtures.
target_include_directories(bench_encoding PRIVATE ${PROJECT_SOURCE_DIR}/tests)
