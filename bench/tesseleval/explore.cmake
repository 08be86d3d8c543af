tessel_add_benchmark(bench_explore explore.cpp tesseleval)
# The searches run in the program itself, beside an older build of it when one is given.
add_dependencies(bench_explore tessel)
target_compile_definitions(bench_explore PRIVATE EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
                                                 TESSEL_PROGRAM="$<TARGET_FILE:tessel>")
