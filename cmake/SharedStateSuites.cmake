# The test suites that touch process-wide state: the diagnostics log, whose
# directory the first set-up of a process fixes, and the switches and
# registries that live as long as the process. They are found in the sources
# rather than listed, so a new suite that uses one of them is run with the
# others in one process without anyone remembering to add it.
#
# A source file is a user when it includes one of the headers below, or a
# header of the tests' own that includes one (followed to any depth).

set(QUORVANTA_PROCESS_WIDE_HEADERS
  "app_diagnostics/app_diagnostics.hpp"   # the diagnostics log
  "support/diagnostics_capture.hpp"       # the tests' view of that log
  "git_command/slow_git_logging.hpp"      # the slow-run switch
  "git_command/automatic_settings.hpp"    # the repository configuration cache
  "git_command/known_variables.hpp"       # the variables each Git executable knows
  "git_command/repository_programs.hpp"   # the programs it replaces
  "history/line_count_store.hpp")         # the kept line counts

# Sets OUT_FILTER to a GoogleTest filter naming every suite in TEST_DIR that
# uses process-wide state.
function(quorvanta_shared_state_filter TEST_DIR OUT_FILTER)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${TEST_DIR}/*.cpp" "${TEST_DIR}/*.hpp")
  # A header that moved would quietly leave its users out: name it instead.
  foreach(marker IN LISTS QUORVANTA_PROCESS_WIDE_HEADERS)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/src/${marker}" AND NOT EXISTS "${TEST_DIR}/${marker}")
      message(FATAL_ERROR "process-wide state header ${marker} not found; update SharedStateSuites.cmake")
    endif()
  endforeach()
  set(markers ${QUORVANTA_PROCESS_WIDE_HEADERS})
  # Headers of the tests that include a marker are markers too.
  set(grown TRUE)
  while(grown)
    set(grown FALSE)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.hpp$")
        continue()
      endif()
      file(RELATIVE_PATH relative "${TEST_DIR}" "${source}")
      if(relative IN_LIST markers)
        continue()
      endif()
      file(READ "${source}" text)
      foreach(marker IN LISTS markers)
        string(FIND "${text}" "#include \"${marker}\"" at)
        if(at GREATER -1)
          list(APPEND markers "${relative}")
          set(grown TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()

  set(suites "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    file(READ "${source}" text)
    set(uses FALSE)
    foreach(marker IN LISTS markers)
      string(FIND "${text}" "#include \"${marker}\"" at)
      if(at GREATER -1)
        set(uses TRUE)
        break()
      endif()
    endforeach()
    if(NOT uses)
      continue()
    endif()
    string(REGEX MATCHALL "TEST(_F|_P)?\\([ \t\r\n]*[A-Za-z0-9_]+[ \t\r\n]*," found "${text}")
    foreach(declaration IN LISTS found)
      string(REGEX REPLACE "TEST(_F|_P)?\\([ \t\r\n]*([A-Za-z0-9_]+).*" "\\2" suite "${declaration}")
      list(APPEND suites "${suite}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  list(SORT suites)

  set(patterns "")
  foreach(suite IN LISTS suites)
    # A parameterised suite's tests are named "<instantiation>/<suite>.…".
    list(APPEND patterns "${suite}.*" "*/${suite}.*")
  endforeach()
  list(JOIN patterns ":" filter)
  set(${OUT_FILTER} "${filter}" PARENT_SCOPE)
endfunction()
