# Backups: a backup of the generated project beside `zip -qr`, its restore beside `unzip -q`,
# and the backup's peak memory.
velmora_bench(backup_project SOURCES ${CMAKE_CURRENT_LIST_DIR}/backup_project.cpp
  DEPS velmora_bench_corpus velmora::velmora_backup_service)
