tessel_add_benchmark(bench_database_scale database_scale.cpp tesseldb)
# The shared structures beside the repository, when they are there (else the bundled ones).
target_compile_definitions(bench_database_scale PRIVATE
  SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data/pdb")
