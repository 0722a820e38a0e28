# The DWSIM reader (dwsim/) and tqmapper-report (report/) read DWSIM files with
# Debian's libzip and pugixml, found through pkg-config. `make dwsim-pictures`
# renders the drawing of our sample and of each shared case to PNG.
PKG_CONFIG = /usr/bin/pkg-config
RSVG_CONVERT = /usr/bin/rsvg-convert
DWSIM_NEEDS = $(PKG_CONFIG)=pkgconf /usr/include/zip.h=libzip-dev /usr/include/pugixml.hpp=libpugixml-dev
TEST_NEEDS += $(DWSIM_NEEDS)
DEMO_NEEDS += $(DWSIM_NEEDS)
CONFIGURE += -DPKG_CONFIG_EXECUTABLE=$(PKG_CONFIG)
DWSIM_CASES ?= ../shared/dwsim-cases
DWSIM_SAMPLES ?= ../shared/dwsim-samples
PICTURES = $(BUILD)/pictures

.PHONY: dwsim-pictures

dwsim-pictures: build
	@tools/ensure-packages $(RSVG_CONVERT)=librsvg2-bin
	mkdir -p $(PICTURES)
	for run in dwsim/sample/flash-drum.dwxml $(wildcard $(DWSIM_CASES)/*.dwxmz); do \
	  name=$$(basename $${run%.*}); \
	  $(BUILD)/report/tqmapper-report --svg $(PICTURES)/$$name.svg $$run >/dev/null && \
	  $(RSVG_CONVERT) $(PICTURES)/$$name.svg -o $(PICTURES)/$$name.png || exit 1; \
	done
	@echo "Pictures in $(PICTURES)"
