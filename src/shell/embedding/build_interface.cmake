# Builds the interface into OUTPUT_DIR and touches STAMP.
#   cmake -DNPM=npm -DUI_DIR=ui -DOUTPUT_DIR=out -DSTAMP=file -P build_interface.cmake
# Installs the packages only when node_modules is missing or older than the
# lock file, so a build with node_modules in place needs no network.

# npm's scripts run the `node` found on PATH: take the one beside this npm.
get_filename_component(npm_dir "${NPM}" DIRECTORY)
set(ENV{PATH} "${npm_dir}:$ENV{PATH}")

set(lock_file "${UI_DIR}/package-lock.json")
set(installed_lock "${UI_DIR}/node_modules/.package-lock.json")
if(NOT EXISTS "${installed_lock}" OR "${lock_file}" IS_NEWER_THAN "${installed_lock}")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
    WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE installed)
  if(NOT installed EQUAL 0)
    message(FATAL_ERROR "npm ci failed in ${UI_DIR}")
  endif()
endif()

execute_process(COMMAND "${NPM}" run build -- --outDir "${OUTPUT_DIR}" --emptyOutDir
  WORKING_DIRECTORY "${UI_DIR}" RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "the interface build failed in ${UI_DIR}")
endif()
file(TOUCH "${STAMP}")
