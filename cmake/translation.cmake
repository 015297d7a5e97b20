# Builds QM from the translation TS and fails while the sources hold a text that TS lacks or
# has not finished: lupdate brings a copy of TS up to date with the sources named in the
# list file SOURCES, and lrelease reports what is left unfinished.
# Usage: cmake -DLUPDATE=… -DLRELEASE=… -DTS=… -DSOURCES=… -DQM=… -P translation.cmake
get_filename_component(work "${QM}" DIRECTORY)
get_filename_component(name "${TS}" NAME)
set(copy "${work}/checked_${name}")
file(MAKE_DIRECTORY "${work}")
file(COPY_FILE "${TS}" "${copy}")
execute_process(
  COMMAND "${LUPDATE}" -silent -no-obsolete -locations none "@${SOURCES}" -ts "${copy}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed on ${TS}")
endif()
execute_process(
  COMMAND "${LRELEASE}" "${copy}" -qm "${QM}"
  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lrelease failed on ${TS}:\n${report}")
endif()
string(REGEX MATCH "([0-9]+) unfinished" unfinished "${report}")
string(REGEX MATCH "Ignored ([0-9]+) untranslated" untranslated "${report}")
if(NOT unfinished STREQUAL "0 unfinished" OR untranslated)
  # Name every text that still needs its translation.
  file(READ "${copy}" messages)
  string(REGEX MATCHALL "<source>[^<]*</source>[ \r\n]*<translation type=\"unfinished\""
         open "${messages}")
  set(texts "")
  foreach(entry IN LISTS open)
    string(REGEX REPLACE "<source>([^<]*)</source>.*" "\\1" text "${entry}")
    string(APPEND texts "  ${text}\n")
  endforeach()
  file(REMOVE "${QM}")
  message(FATAL_ERROR "${TS} has no finished translation for these texts (run the target "
                      "sumlet_update_translations, then translate them):\n${texts}${report}")
endif()
