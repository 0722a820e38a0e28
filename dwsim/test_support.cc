/*
 * Supplies the DWSIM tests with input: paths built from two folders the build defines, scratch
 * files on disk, and documents and zip archives made as strings in memory. The string builders
 * touch no disk, so a test that needs a path passes their result through write_scratch_file.
 * Failures to open, fill or close an archive are thrown as runtime_error.
 */
#include "dwsim/test_support.h"

#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace tqmapper::dwsim_test {

std::string cases_dir() { return DWSIM_CASES_DIR; }

// A missing folder gives false, which lets a test skip itself; whether the case files are in it is
// not looked at.
bool cases_available() { return std::filesystem::is_directory(cases_dir()); }

const std::vector<std::string>& case_names() {
  static const std::vector<std::string> names{
      "benzene-toluene-distillation", "biogas-to-grid", "green-hydrogen-solar-electrolysis",
      "methanol-synthesis-syngas",    "propane-refrigeration-cycle", "steam-methane-reforming-h2"};
  return names;
}

std::string case_path(const std::string& name) { return cases_dir() + "/" + name + ".dwxmz"; }

std::string sample_path() { return std::string(DWSIM_SAMPLE_DIR) + "/flash-drum.dwxml"; }

std::string write_scratch_file(const std::string& name, const std::string& bytes) {
  // One folder per test process, removed when the process ends: every test runs
  // in a process of its own, and thousands of runs would otherwise pile up in /tmp.
  struct ScratchFolder {
    // Set before the constructor body runs, so the folder created is this one. The process id
    // keeps tests running side by side apart.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("dwsim-test-" + std::to_string(getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder() {
      std::error_code ignored;
      // The overload with an error code reports failure without throwing; an exception leaving a
      // destructor would end the process.
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Made on the first call and shared by later ones, so a second file of the same name replaces
  // the first.
  static const ScratchFolder folder;
  const auto path = folder.path / name;
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // the path is returned.
  std::ofstream(path, std::ios::binary) << bytes;
  return path.string();
}

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries, ZipMethod method) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create zip");
  // zip_close gives up the archive's hold on the buffer; this extra reference keeps the finished
  // bytes readable afterwards, until zip_source_free below.
  zip_source_keep(buffer);
  for (const auto& [name, content] : entries) {
    // libzip reads the data when the archive is closed; the entries outlive that.
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    // With ZIP_FL_OVERWRITE a later entry of the same name replaces the earlier one.
    const zip_int64_t index = zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("cannot add " + name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             method == ZipMethod::stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write zip");
  zip_source_open(buffer);
  // The end position is the archive's size; the second seek goes back so that the read starts at
  // the first byte.
  zip_source_seek(buffer, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(buffer);
  zip_source_seek(buffer, 0, SEEK_SET);
  std::string bytes(static_cast<size_t>(size), '\0');
  zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

std::string many_objects_document(const ManyObjects& shape) {
  std::string objects, graphics;
  for (size_t i = 1; i <= shape.pairs; ++i) {
    const std::string n = std::to_string(i);
    objects += "<SimulationObject><Type>DWSIM.Thermodynamics.Streams.MaterialStream</Type><Name>S" + n +
               "</Name><Phases><Phase><ID>0</ID><Name>Mixture</Name><Properties><temperature>300</temperature>"
               "</Properties></Phase></Phases></SimulationObject>\n"
               "<SimulationObject><Type>DWSIM.UnitOperations.UnitOperations.Valve</Type><Name>V" + n +
               "</Name><DeltaP>1000</DeltaP></SimulationObject>\n";
    if (!shape.graphics) continue;
    // Pairs stand 100 apart and drawings are 20 wide, so neighbours never overlap: pair 3 starts
    // at 300 and ends at 320.
    const std::string x = std::to_string(100 * i);
    graphics += "<GraphicObject><Type>Shapes.MaterialStreamGraphic</Type><ObjectType>MaterialStream</ObjectType><Name>S" + n + "</Name><Tag>" +
                (shape.same_tag ? std::string("same") : "feed " + n) + "</Tag><X>" + x +
                "</X><Y>0</Y><Width>20</Width><Height>20</Height>"
                "<InputConnectors><Connector IsAttached=\"false\" /></InputConnectors>"
                "<OutputConnectors><Connector IsAttached=\"true\" AttachedToObjID=\"V" + n +
                "\" AttachedToConnIndex=\"0\" /></OutputConnectors></GraphicObject>\n"
                "<GraphicObject><Type>Shapes.ValveGraphic</Type><ObjectType>Valve</ObjectType><Name>V" + n + "</Name><Tag>" +
                (shape.same_tag ? std::string("same") : "valve " + n) + "</Tag><X>" + x +
                "</X><Y>50</Y><Width>20</Width><Height>20</Height>"
                "<InputConnectors><Connector IsAttached=\"true\" AttachedFromObjID=\"S" + n +
                "\" AttachedFromConnIndex=\"0\" /></InputConnectors>"
                "<OutputConnectors><Connector IsAttached=\"false\" /></OutputConnectors></GraphicObject>\n";
  }
  return "<DWSIM_Simulation_Data>\n<GeneralInfo/><Settings/>\n<SimulationObjects>\n" + objects +
         "</SimulationObjects>\n<GraphicObjects>\n" + graphics +
         "</GraphicObjects>\n<Compounds/>\n</DWSIM_Simulation_Data>\n";
}

std::string unzip_document(const std::string& path) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (archive == nullptr) throw std::runtime_error("cannot open " + path);
  std::string xml;
  // Goes through all entries without stopping at a match: the last .xml entry is the one returned,
  // and an archive with none gives an empty string.
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    const std::string name = stat.name;
    // The length test comes first because size() - 4 would wrap around for a shorter name and make
    // substr throw.
    if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    xml.resize(stat.size);
    zip_fread(file, xml.data(), stat.size);
    zip_fclose(file);
  }
  zip_close(archive);
  return xml;
}

}  // namespace tqmapper::dwsim_test
