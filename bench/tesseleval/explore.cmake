tessel_add_benchmark(bench_explore explore.cpp tesseleval)
target_compile_definitions(bench_explore PRIVATE EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
