# The DWSIM reader (dwsim/) and tqmapper-report (report/) read DWSIM files with
# Debian's libzip and pugixml, found through pkg-config. `make dwsim-pictures`
# renders the drawing of our sample and of each shared case to PNG.
DWSIM_PACKAGES = libzip-dev libpugixml-dev pkg-config
TEST_PACKAGES += $(DWSIM_PACKAGES)
DEMO_PACKAGES += $(DWSIM_PACKAGES)
DWSIM_CASES ?= ../shared/dwsim-cases
PICTURES = $(BUILD)/pictures

.PHONY: dwsim-pictures

dwsim-pictures: build
	@tools/ensure-packages librsvg2-bin
	mkdir -p $(PICTURES)
	for run in dwsim/sample/flash-drum.dwxml $(wildcard $(DWSIM_CASES)/*.dwxmz); do \
	  name=$$(basename $${run%.*}); \
	  $(BUILD)/report/tqmapper-report --svg $(PICTURES)/$$name.svg $$run >/dev/null && \
	  rsvg-convert $(PICTURES)/$$name.svg -o $(PICTURES)/$$name.png || exit 1; \
	done
	@echo "Pictures in $(PICTURES)"
