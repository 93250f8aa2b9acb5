# Batched compilation: the sources of one folder compile together, in batches
# of QUORVANTA_UNITY_BATCH files, one translation unit per batch. The headers
# every file shares (JSON, fmt, the standard library, GoogleTest) are then
# parsed, and their templates compiled, once per batch instead of once per
# file, which takes most of the build's CPU time away.
#
# A batch never mixes folders, so a file's own names (an unnamed namespace, a
# static function) must differ only from those of the other files of its
# folder: a helper two files of a folder both need belongs in a header of that
# folder. Adding a file moves only its own folder's batches.
function(quorvanta_batch_sources target base_dir)
  if(NOT QUORVANTA_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_source_file_property(skipped "${source}" SKIP_UNITY_BUILD_INCLUSION)
    if(skipped OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(RELATIVE_PATH source BASE_DIRECTORY "${base_dir}" OUTPUT_VARIABLE relative)
    cmake_path(GET relative PARENT_PATH folder)
    string(MAKE_C_IDENTIFIER "${target}_${folder}" folder_id)
    if(NOT DEFINED count_${folder_id})
      set(count_${folder_id} 0)
    endif()
    math(EXPR batch "${count_${folder_id}} / ${QUORVANTA_UNITY_BATCH}")
    math(EXPR count_${folder_id} "${count_${folder_id}} + 1")
    set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
      PROPERTIES UNITY_GROUP "${folder_id}_${batch}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
