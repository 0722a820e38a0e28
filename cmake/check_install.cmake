# Run by CTest as cmake -P: installs the build in BUILD_DIR into a prefix under
# WORK_DIR, as `make install PREFIX=...` does, and runs what was installed from
# there alone: tqmapper-report on SAMPLE, tqmapper-idl, and (where PYTHON is
# given) the Python package imported from the prefix by Debian's interpreter.

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "install: ${what} failed (${status})\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run_step("installing ${BUILD_DIR}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/tqmapper-report bin/tqmapper-idl include/tqmapper/reader/itqmapper_reader.h
             include/tqmapper/dwsim/dwsim_reader.h ${PYTHON_DIR}/tqmapper/__init__.py)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "install: ${file} is not in the prefix")
  endif()
endforeach()
run_step("tqmapper-report" ${prefix}/bin/tqmapper-report --width 80 ${SAMPLE})
if(NOT step_output MATCHES "Methanol flash demo")
  message(FATAL_ERROR "install: tqmapper-report printed\n${step_output}")
endif()
run_step("tqmapper-idl" ${prefix}/bin/tqmapper-idl)
if(PYTHON)
  run_step("importing the Python package"
    ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PYTHON_DIR} PYTHONDONTWRITEBYTECODE=1 ${PYTHON} -c
    "import tqmapper\nassert tqmapper.__file__.startswith('${prefix}/'), tqmapper.__file__\nprint(tqmapper.open_dwsim('${SAMPLE}').RunName())")
  if(NOT step_output MATCHES "Methanol flash demo")
    message(FATAL_ERROR "install: the Python package printed\n${step_output}")
  endif()
endif()
