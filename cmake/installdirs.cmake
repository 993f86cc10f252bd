# Run by `cmake --install` before anything is copied: notes each directory the installation is about to
# make, so that tools/uninstall.sh removes exactly those and leaves the ones that were there before.
# Takes KOB_INSTALL_DIRS (the install destinations, relative to the prefix or absolute) and
# KOB_DIR_RECORD (the file in the build tree that collects one line per made directory, parents
# first: DESTDIR, a tab, the directory below DESTDIR).
set(dest "$ENV{DESTDIR}")
if(NOT dest STREQUAL "")
  # cmake --install takes a relative DESTDIR from where it runs; the record keeps it absolute.
  get_filename_component(dest "${dest}" ABSOLUTE BASE_DIR "$ENV{PWD}")
endif()
set(noted "")
foreach(dir IN LISTS KOB_INSTALL_DIRS)
  if(NOT IS_ABSOLUTE "${dir}")
    set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  cmake_path(NORMAL_PATH dir)
  string(REGEX REPLACE "(.)/$" "\\1" dir "${dir}")
  set(missing "")
  while(NOT EXISTS "${dest}${dir}" AND NOT dir STREQUAL "/")
    list(PREPEND missing "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  foreach(made IN LISTS missing)
    list(FIND noted "${made}" at)
    if(at EQUAL -1)
      list(APPEND noted "${made}")
      file(APPEND "${KOB_DIR_RECORD}" "${dest}\t${made}\n")
    endif()
  endforeach()
endforeach()
