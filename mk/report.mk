# tqmapper-report (report/): unit sets with Debian's UDUNITS-2 (its library and
# its unit database), workbooks with libxlsxwriter. Its tests read the outputs
# back with Python's csv, pandas, openpyxl and jsonschema, and load the HTML
# page in Debian's headless chromium.
UDUNITS_XML = /usr/share/xml/udunits/udunits2.xml
CHROMIUM = /usr/bin/chromium
# The workbook printed as a user prints it: LibreOffice converts it to PDF,
# poppler's tools read the PDF back.
SOFFICE = /usr/bin/soffice
PDFINFO = /usr/bin/pdfinfo
PDFTOTEXT = /usr/bin/pdftotext
REPORT_NEEDS = /usr/include/udunits2.h=libudunits2-dev $(UDUNITS_XML)=libudunits2-data \
  /usr/include/xlsxwriter.h=libxlsxwriter-dev
TEST_NEEDS += $(REPORT_NEEDS) python3:csv=libpython3.11-minimal python3:pandas=python3-pandas \
  python3:openpyxl=python3-openpyxl python3:jsonschema=python3-jsonschema $(CHROMIUM)=chromium \
  python3:html.parser=libpython3.11-stdlib python3:xml.etree.ElementTree=libpython3.11-stdlib \
  $(SOFFICE)=libreoffice-calc-nogui $(PDFINFO)=poppler-utils $(PDFTOTEXT)=poppler-utils
DEMO_NEEDS += $(REPORT_NEEDS)
CONFIGURE += -DTQMAPPER_UDUNITS_XML=$(UDUNITS_XML)
TEST_CMAKE_FLAGS += -DTQMAPPER_CHROMIUM=$(CHROMIUM) -DTQMAPPER_SOFFICE=$(SOFFICE) -DTQMAPPER_PDFINFO=$(PDFINFO) \
  -DTQMAPPER_PDFTOTEXT=$(PDFTOTEXT)

.PHONY: report-screenshot

# The pictures of the sample's page and of the distillation case's column profile in the README,
# taken as the browser test takes them.
report-screenshot: build
	@tools/ensure-packages $(PYTHON_NEEDS) $(CHROMIUM)=chromium
	$(PYTHON3) report/tests/browser_check.py --program $(BUILD)/report/tqmapper-report --chromium $(CHROMIUM) \
	  --screenshot docs/report-page.png --profile-screenshot docs/report-page-column.png \
	  dwsim/sample/flash-drum.dwxml $(DWSIM_CASES)/benzene-toluene-distillation.dwxmz
