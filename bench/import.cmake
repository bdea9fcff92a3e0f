# Reading and converting a 100 MB ISO 2709 file, beside yaz-marcdump on the same file.
orvane_bench(bench_import SOURCES bench_import.cpp DEPS orvane_import)
# The real records sit beside a clone, in ../shared/data.
target_compile_definitions(bench_import PRIVATE ORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
# The same run as a whole process (orvane-cli import convert) beside yaz-marcdump:
#   cmake --build build-release --target bench_import_processes
add_custom_target(bench_import_processes
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bench_import_processes.sh $<TARGET_FILE_DIR:orvane-cli>
  DEPENDS orvane-cli bench_import
  USES_TERMINAL)
