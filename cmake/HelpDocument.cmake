# Makes the help document: SOURCE (HTML) becomes the Word 97 document OUTPUT through LibreOffice
# (SOFFICE), run with a profile of its own under WORK so that a LibreOffice the user has open is
# neither used nor disturbed.
#   cmake -DSOFFICE=... -DSOURCE=... -DOUTPUT=... -DWORK=... -P HelpDocument.cmake
file(REMOVE_RECURSE "${WORK}/out")
file(MAKE_DIRECTORY "${WORK}/out")
execute_process(
  COMMAND "${SOFFICE}" "-env:UserInstallation=file://${WORK}/profile" --headless --norestore
          "--infilter=HTML (StarWriter)" --convert-to "doc:MS Word 97" --outdir "${WORK}/out"
          "${SOURCE}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output
  TIMEOUT 300)
get_filename_component(name "${SOURCE}" NAME_WE)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK}/out/${name}.doc")
  message(FATAL_ERROR "LibreOffice did not make the help document (${result}):\n${output}")
endif()
file(COPY_FILE "${WORK}/out/${name}.doc" "${OUTPUT}")
