# The sources of dwsim_format, for this folder's build and for the Windows
# DLL's (windows/CMakeLists.txt), relative to this folder. Each build adds its
# platform's file reading: whole_file.cc (POSIX) or whole_file_windows.cc,
# and the drawing's library (drawing/sources.cmake), which routes the stream
# lines.
set(DWSIM_FORMAT_SOURCES
  case_fold.cc
  connector_layout.cc
  document_source.cc
  format_error.cc
  names.cc
  object_values.cc
  read_simulation.cc
  saved_version.cc
  si_units.cc
  simulation.cc
  stream_path.cc
  text_value.cc
  unique_tags.cc
  xml_document.cc
)
