# Backing up a generated 500 MB database directory beside zip -6 -r of the same directory,
# and verification plus restore beside unzip -t plus unzip of that archive, in one run:
#   cmake --build build --target bench_backup      (BENCH_BACKUP_MB=N for another size)
add_custom_target(bench_backup
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/bench_backup.sh $<TARGET_FILE_DIR:orvane-cli>
  DEPENDS orvane-cli tavisk-server orvane_compressors
  USES_TERMINAL)
