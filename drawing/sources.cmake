# The sources of tqmapper_drawing, for this folder's build and for the Windows
# DLL's (windows/CMakeLists.txt, whose DWSIM reader routes its stream lines
# with it), relative to this folder.
set(TQMAPPER_DRAWING_SOURCES
  geometry.cc
  orthogonal_router.cc
  sheet_layout.cc
  stream_route.cc
  svg_drawing.cc
  symbols.cc
)
