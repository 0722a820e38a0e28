# Run by CTest as cmake -P: installs the build in BUILD_DIR into a prefix under
# WORK_DIR, builds the consumer in SOURCE_DIR against that prefix alone, then
# runs it on SAMPLE. Each step's output goes to the test's log.

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "consumer: ${what} failed (${status})")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run_step("installing ${BUILD_DIR}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix)
run_step("configuring against ${WORK_DIR}/prefix"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -G ${GENERATOR} -D CMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -D CMAKE_CXX_COMPILER=${CXX} -D CMAKE_BUILD_TYPE=${BUILD_TYPE} -D CMAKE_PREFIX_PATH=${WORK_DIR}/prefix
  -D CMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "-D CMAKE_CXX_FLAGS=${FLAGS}" "-D CMAKE_EXE_LINKER_FLAGS=${FLAGS}"
  -D CONSUMER_CHECK_HEADERS=ON)
run_step("building" ${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 4)
run_step("running" ${WORK_DIR}/build/tqmapper_consumer ${SAMPLE})
