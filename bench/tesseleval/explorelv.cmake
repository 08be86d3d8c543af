tessel_add_benchmark(bench_explorelv explorelv.cpp tesseleval)
target_compile_definitions(bench_explorelv PRIVATE EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
