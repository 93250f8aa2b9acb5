# The npm that builds and tests the interface, and the Node.js beside it that
# npm's scripts run. Vite, its React plugin and jsdom need Node.js ^20.19,
# ^22.13 or 24 and newer (scripts/install-node.sh holds the same rule).
#
# A build folder keeps the npm it found first in its cache; one configured
# before a newer Node.js was installed would go on running the old one. So the
# cached npm is checked at every configure and looked for again on PATH (where
# the Makefile puts .tools/node/bin first) when its Node.js does not qualify.

# Sets OUT_VERSION to the version of the Node.js beside NPM ("" when none runs).
function(quorvanta_node_beside_npm NPM OUT_VERSION)
  get_filename_component(npm_dir "${NPM}" DIRECTORY)
  set(version "")
  if(EXISTS "${npm_dir}/node")
    execute_process(COMMAND "${npm_dir}/node" -p "process.versions.node"
      OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE ran)
    if(NOT ran EQUAL 0)
      set(version "")
    endif()
  endif()
  set(${OUT_VERSION} "${version}" PARENT_SCOPE)
endfunction()

# Sets OUT_QUALIFIES to whether VERSION ("major.minor.patch") is one the
# interface's tools run on.
function(quorvanta_node_version_qualifies VERSION OUT_QUALIFIES)
  set(qualifies FALSE)
  if(VERSION MATCHES "^([0-9]+)\\.([0-9]+)")
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    if((major EQUAL 20 AND minor GREATER_EQUAL 19) OR (major EQUAL 22 AND minor GREATER_EQUAL 13)
       OR major GREATER_EQUAL 24)
      set(qualifies TRUE)
    endif()
  endif()
  set(${OUT_QUALIFIES} ${qualifies} PARENT_SCOPE)
endfunction()

# Sets NPM_EXECUTABLE (cached) to an npm whose Node.js qualifies, or stops the
# configure saying what to do.
function(quorvanta_find_npm)
  if(NPM_EXECUTABLE)
    quorvanta_node_beside_npm("${NPM_EXECUTABLE}" version)
    quorvanta_node_version_qualifies("${version}" qualifies)
    if(NOT qualifies)
      message(STATUS "The cached npm ${NPM_EXECUTABLE} runs Node.js '${version}', too old for "
        "the interface's tools; looking on PATH again")
      unset(NPM_EXECUTABLE CACHE)
    endif()
  endif()
  find_program(NPM_EXECUTABLE npm REQUIRED)
  quorvanta_node_beside_npm("${NPM_EXECUTABLE}" version)
  quorvanta_node_version_qualifies("${version}" qualifies)
  if(NOT qualifies)
    message(FATAL_ERROR "The npm on PATH (${NPM_EXECUTABLE}) runs Node.js '${version}'; the "
      "interface's tools need Node.js ^20.19, ^22.13 or 24 and newer. Run `make build` (it "
      "installs one into .tools/node and puts it first on PATH) or put a newer Node.js first "
      "on PATH, then configure again.")
  endif()
  message(STATUS "Interface tools: ${NPM_EXECUTABLE} with Node.js ${version}")
endfunction()
