# cmake -DZR_ROOT=... -DPARENT_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#       [-DLAUNCHER=...] -P BuildAsSubfolder.cmake
# Writes a parent project that adds the tree as its subfolder "zr", configures it with the
# tests and benchmarks of the tree on (so that every CMake file is read and every source
# path checked), builds the parent's own programs on the platform and string-table libraries
# and runs them.
file(MAKE_DIRECTORY ${PARENT_DIR}/source)
file(WRITE ${PARENT_DIR}/source/CMakeLists.txt.new [=[
cmake_minimum_required(VERSION 3.25)
project(ParentProject LANGUAGES C CXX)
add_subdirectory(${ZR_ROOT} zr)
add_executable(parent_on_platform on_platform.cpp)
target_link_libraries(parent_on_platform PRIVATE platform)
add_executable(parent_on_res on_res.cpp)
target_link_libraries(parent_on_res PRIVATE res)
]=])
# Each program links one library, which alone must bring its include folder and standard (the
# parent sets no language standard).
file(WRITE ${PARENT_DIR}/source/on_platform.cpp.new [=[
#include "platform/CString.h"
#include "platform/MessageBox.h"

int main() {
    const CString text("parent");
    return platform::DefaultMessageBoxAnswer(MB_YESNO) == IDNO && text == "parent" ? 0 : 1;
}
]=])
file(WRITE ${PARENT_DIR}/source/on_res.cpp.new [=[
#include "res/StringTable.h"

int main() { return 0; }
]=])
# Rewritten only when changed, so that a rerun does not rebuild the parent's programs.
foreach(file CMakeLists.txt on_platform.cpp on_res.cpp)
    file(COPY_FILE ${PARENT_DIR}/source/${file}.new ${PARENT_DIR}/source/${file} ONLY_IF_DIFFERENT)
endforeach()

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${ARGN}\n${out}")
    endif()
endfunction()

set(launcher)
if(LAUNCHER)
    set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run(${CMAKE_COMMAND} -S ${PARENT_DIR}/source -B ${PARENT_DIR}/build -G ${GENERATOR}
    -DZR_ROOT=${ZR_ROOT} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=${C_COMPILER}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${launcher} -DZR_BUILD_TESTS=ON -DZR_BUILD_BENCH=ON)
run(${CMAKE_COMMAND} --build ${PARENT_DIR}/build --target parent_on_platform parent_on_res
    --parallel 2)
run(${PARENT_DIR}/build/parent_on_platform)
run(${PARENT_DIR}/build/parent_on_res)
