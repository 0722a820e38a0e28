/*
 * Walks a run file once into C++ data and hands it to Python as a WalkedRun, whose methods turn
 * that stored run into plain lists, tuples, dictionaries and bytes. walk() settles the units
 * first, then the reader, and fills a Held that the new object owns; header, tidy, items, balance
 * and compare only read it. texts() undoes the packing that tidy() applies to the value texts.
 * Functions that give Python objects return nullptr with a Python error set when they fail.
 * add_walked_runs must have run before walk or compare, because it makes the type and the
 * exception they use.
 */
#include "walked_run.h"

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

#include "automation_error.h"
#include "python_reader.h"
#include "report/balance.h"
#include "report/compare.h"
#include "report/reader_kinds.h"
#include "report/shown_results.h"
#include "report/tidy_table.h"
#include "report/units.h"
#include "report/walk.h"

namespace tqmapper::python {
namespace {

// Null until add_walked_runs sets it; the reference it then holds is kept apart from the one the
// module takes.
PyObject* read_error = nullptr;  // tqmapper.ReadError
PyTypeObject* walked_run_type = nullptr;

// The units are shared with the cache in units_named, so a run keeps the conversions it was walked
// with even after the cache moves on to another unit file.
struct Held {
  report::WalkedRun run;
  std::shared_ptr<const report::Units> units;
  std::string units_name;
};

// PyObject_New allocates raw memory and runs no C++ constructors, so the C++ members live behind a
// pointer that walk() sets and the dealloc deletes.
struct WalkedRunObject {
  PyObject_HEAD
  Held* held;
};

// The cast is unchecked: `self` must be a WalkedRun. The reference is good only while that object
// lives.
Held& held_of(PyObject* self) { return *reinterpret_cast<WalkedRunObject*>(self)->held; }

// Bytes that are not valid UTF-8 become U+FFFD instead of an error, so a badly encoded text in a
// run does not stop its export. The length is passed on, so embedded zero bytes are kept. Null,
// with the error set, is still possible when memory runs out.
PyObject* str_from(std::string_view utf8) {
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "replace");
}

// A list that takes each new reference it is given; false with a Python error set.
bool append(PyObject* list, PyObject* owned) {
  // PyList_Append takes a reference of its own, so the given one is dropped here on success and
  // failure alike. A null `owned` means its maker has already set the error, which lets callers
  // nest the making call, as in append(list, str_from(text)).
  PyRef item(owned);
  return item && PyList_Append(list, item.get()) == 0;
}

// PyOS_FSPath returns a str unchanged, which is why the names of unit sets can pass through here
// as well as paths. A path object that gives bytes is refused with TypeError, and a str with lone
// surrogates fails in the UTF-8 conversion.
bool utf8_path(PyObject* value, std::string& out) {
  PyRef path(PyOS_FSPath(value));
  if (!path) return false;
  if (!PyUnicode_Check(path.get())) {
    PyErr_SetString(PyExc_TypeError, "the path must be a str or an os.PathLike giving one");
    return false;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(path.get(), &size);
  if (!utf8) return false;
  // The UTF-8 buffer belongs to the str held by `path`, which may be gone after the return, so the
  // bytes are copied.
  out.assign(utf8, static_cast<size_t>(size));
  return true;
}

// The units a set's name or a unit file's path names, as tqmapper-report's
// --units takes them; null with ValueError set (the report's message) for
// neither. Reading UDUNITS-2's database takes some 3 ms, as long as a small
// run's walk: a set's conversions are made once per process, and the last unit
// file's are kept while the file is the same (a batch of runs in one file's units).
std::shared_ptr<const report::Units> units_named(PyObject* py_units) {
  std::string name;
  if (!utf8_path(py_units, name)) return nullptr;
  // A set's name is tried before the file system, so a file that bears the name of a set is
  // reached only by a path spelled differently, such as with a leading "./".
  if (const std::optional<report::UnitSet> set = report::unit_set_named(name)) {
    static std::map<report::UnitSet, std::shared_ptr<const report::Units>> made;
    auto& units = made[*set];
    // operator[] leaves a null entry for a set not seen before. Testing the pointer, not the
    // presence of the key, means that a construction that threw is tried again at the next call.
    if (!units) units = std::make_shared<const report::Units>(*set);
    return units;
  }
  static std::string last_file;
  static std::shared_ptr<const report::Units> last_units;
  struct stat status {};
  std::string file;
  // The file is looked at before it is read. If it changes in between, the stored key describes
  // the older state, so the next call sees a different key and reads the file again. When stat
  // fails, `file` stays empty, nothing is cached, and Units::named below decides the outcome.
  if (::stat(name.c_str(), &status) == 0) {
    const long long parts[] = {static_cast<long long>(status.st_dev), static_cast<long long>(status.st_ino),
                               static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
                               static_cast<long long>(status.st_mtim.tv_nsec)};
    file = name;
    // The zero byte keeps neighbouring numbers apart: without it, an inode 12 with size 3 and an
    // inode 1 with size 23 would both add "123" to the key.
    for (long long part : parts) file += '\0' + std::to_string(part);
    if (last_units && file == last_file) return last_units;
  }
  try {
    auto units = std::make_shared<const report::Units>(report::Units::named(name));
    if (!file.empty()) {
      // Reached only when the file was read without an exception, so a faulty unit file leaves the
      // previous entry in place. Key and units must change together.
      last_file = file;
      last_units = units;
    }
    return units;
  } catch (const report::UnitFileError& error) {
    // The message is made with str_from because PyErr_SetString would decode it strictly, and a
    // stray byte in the text would then replace the ValueError by a decoding error.
    PyRef message(str_from(std::string("units: ") + error.what()));
    if (message) PyErr_SetObject(PyExc_ValueError, message.get());
    return nullptr;
  }
}

// Joins the extensions of all reader kinds for the error message, with a separator before each but
// the first: ".a" and ".b" give ".a, .b".
std::string known_types() {
  std::string list;
  for (const auto& kind : report::reader_kinds())
    for (const auto& extension : kind.extensions) list += (list.empty() ? "" : ", ") + extension;
  return list;
}

// Returns nullptr so that a caller can raise and leave in one statement. If the message itself
// cannot be made, the error from that attempt stays set instead.
PyObject* raise_read_error(const std::string& message) {
  PyRef text(str_from(message));
  if (text) PyErr_SetObject(read_error, text.get());
  return nullptr;
}

PyObject* walk(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"path", "units", "reader", nullptr};
  PyObject* py_path;
  PyObject* py_units = nullptr;
  PyObject* py_reader = Py_None;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:walk", const_cast<char**>(keywords), &py_path, &py_units,
                                   &py_reader))
    return nullptr;
  std::string path;
  if (!utf8_path(py_path, path)) return nullptr;
  PyRef si(py_units ? nullptr : PyUnicode_FromString("si"));
  // Units are settled before a reader is chosen or the run opened, so a wrong units argument fails
  // without the cost of a walk. Only an omitted argument means "si"; None reaches units_named and
  // is refused there with TypeError.
  auto units = units_named(py_units ? py_units : si.get());
  if (!units) return nullptr;

  const report::ReaderKind* kind = nullptr;
  Ref<ITQMapperReader> reader;
  std::string reader_name;
  // `kind` stays null when the caller supplies the reader. The hooks used further down, saved_by
  // and failure, belong to a kind, so each use tests `kind` first.
  if (py_reader == Py_None) {
    kind = report::reader_kind_for_file(path);
    if (kind == nullptr) return raise_read_error(path + ": no reader for this file type (known: " + known_types() + ")");
    reader = kind->make();
    reader_name = kind->name;
  } else {
    reader = reader_of(py_reader);
    if (!reader) return nullptr;
    // For a caller's reader the name of its Python type stands in for the kind's name, both in the
    // error message and in the run's "reader" entry.
    reader_name = Py_TYPE(py_reader)->tp_name;
  }

  CallFromPython from_python;
  // Owned by a unique_ptr until the Python object exists, so each early return and exception below
  // frees it.
  auto held = std::make_unique<Held>();
  try {
    held->run = report::walk_run(*reader, path);
    if (kind && kind->saved_by) held->run.saved_by = kind->saved_by(*reader);
  } catch (const report::OpenRefused&) {
    // A kind may be able to tell why the reader refused the file; its text is then the whole
    // message. An empty answer, or a reader given by the caller, leads to the general message.
    std::string why = kind && kind->failure ? kind->failure(*reader) : std::string();
    if (why.empty()) why = path + ": the " + reader_name + " reader cannot open it";
    return raise_read_error(why);
  } catch (...) {
    raise_current_exception(Shown::AsMemberFailure, &from_python);  // while the call keeps its cause
    return nullptr;
  }
  held->run.reader = reader_name;
  // The name has to be taken before the next line moves `units` away and leaves it null.
  held->units_name = units->name();
  held->units = std::move(units);

  auto* object = PyObject_New(WalkedRunObject, walked_run_type);
  if (!object) return nullptr;
  // PyObject_New does not clear the field, so it is set before anything could drop the object: the
  // dealloc deletes whatever pointer it finds here.
  object->held = held.release();
  return reinterpret_cast<PyObject*>(object);
}

void walked_run_dealloc(PyObject* self) noexcept {
  // The type is fetched first because `self` cannot be read once freed. Instances of a type made
  // by PyType_FromSpec hold a reference to it, taken in PyObject_New and given back here last.
  PyTypeObject* type = Py_TYPE(self);
  delete reinterpret_cast<WalkedRunObject*>(self)->held;
  PyObject_Free(self);
  Py_DECREF(type);
}

// Builds a new dictionary at each call, so a caller may change it without touching the run. The
// scale factor is added apart from the texts because it is a float.
PyObject* header(PyObject* self, PyObject*) {
  const Held& held = held_of(self);
  const report::WalkedRun& run = held.run;
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  const std::pair<const char*, const std::string*> texts[] = {{"file", &run.file}, {"reader", &run.reader},
                                                              {"name", &run.name}, {"date", &run.date},
                                                              {"description", &run.description},
                                                              {"units", &held.units_name}};
  for (const auto& [key, text] : texts) {
    PyRef value(str_from(*text));
    if (!value || PyDict_SetItemString(dict.get(), key, value.get()) < 0) return nullptr;
  }
  PyRef scale(PyFloat_FromDouble(run.scale_factor));
  if (!scale || PyDict_SetItemString(dict.get(), "scale_factor", scale.get()) < 0) return nullptr;
  return dict.release();
}

// Texts numbered in the order first met, each made a Python str once.
class StringTable {
 public:
  StringTable() : strings_(PyList_New(0)) {}
  bool ok() const { return static_cast<bool>(strings_); }
  PyObject* release() { return strings_.release(); }

  // The number of `text`; -1 with a Python error set.
  int32_t code(std::string_view text) {
    // The transparent hash and comparison let the string_view be looked up directly; a std::string
    // is built only for a text not met before.
    const auto found = codes_.find(text);
    if (found != codes_.end()) return found->second;
    if (!append(strings_.get(), str_from(text))) return -1;
    // The map's size before the insertion is the index of the text just appended to the list, so
    // the two must grow together. The texts "S1", "Feed", "S1" get the codes 0, 1, 0. A failed
    // append returns above and leaves the map unchanged.
    const auto code = static_cast<int32_t>(codes_.size());
    codes_.emplace(std::string(text), code);
    return code;
  }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  PyRef strings_;
  std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> codes_;
};

PyObject* bytes_of(const void* data, size_t size) {
  return PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size));
}

// Compact, so that a worker process hands a run's table on cheaply: the
// texts of the key columns once each, the codes column by column, the values'
// texts back to back. The package makes the frame's columns of them.
PyObject* tidy(PyObject* self, PyObject*) {
  const Held& held = held_of(self);
  // One table serves all seven key columns, so a text that occurs in several columns has the same
  // number in each.
  StringTable strings;
  if (!strings.ok()) return nullptr;
  constexpr size_t kKeys = 7;
  std::array<std::vector<int32_t>, kKeys> codes;
  std::vector<double> values;
  std::string texts;
  std::vector<int64_t> text_ends;
  bool failed = false;
  report::for_each_tidy_row(held.run, *held.units, [&](const report::TidyRow& row) {
    // The callback has no way to end the iteration, so after a failure it skips the remaining rows
    // and leaves the Python error as it was set.
    if (failed) return;
    const report::ShownResult& r = row.result;
    const std::array<std::string_view, kKeys> fields{row.flowsheet, row.kind, row.item, r.phase, r.property,
                                                     r.component, r.data_unit};
    for (size_t c = 0; c < kKeys; ++c) {
      const int32_t code = strings.code(fields[c]);
      failed = failed || code < 0;
      codes[c].push_back(code);
    }
    // NaN marks a result without a number; its text, stored just below, still tells what was
    // shown.
    values.push_back(r.number.value_or(std::nan("")));
    texts += r.text;
    // Ends count UTF-8 bytes, not characters. The texts "1.5" and "off" give the ends 3 and 6, and
    // an empty text repeats the end before it.
    text_ends.push_back(static_cast<int64_t>(texts.size()));
  });
  if (failed) return nullptr;
  std::vector<int32_t> by_column;
  by_column.reserve(kKeys * values.size());
  // Joins the columns one after another, so the code of column c in row r is at c * rows + r. With
  // 2 rows, the phase (column 3) of row 1 is at 3 * 2 + 1 = 7.
  for (const auto& column : codes) by_column.insert(by_column.end(), column.begin(), column.end());
  PyRef code_bytes(bytes_of(by_column.data(), by_column.size() * sizeof(int32_t)));
  PyRef value_bytes(bytes_of(values.data(), values.size() * sizeof(double)));
  PyRef text_bytes(bytes_of(texts.data(), texts.size()));
  PyRef end_bytes(bytes_of(text_ends.data(), text_ends.size() * sizeof(int64_t)));
  if (!code_bytes || !value_bytes || !text_bytes || !end_bytes) return nullptr;
  // The format N passes each reference to the tuple without adding one, hence the release() calls.
  // The null checks have to come first.
  return Py_BuildValue("(NNNNN)", strings.release(), code_bytes.release(), value_bytes.release(), text_bytes.release(),
                       end_bytes.release());
}

PyObject* units_name(PyObject*, PyObject* py_units) {
  const auto units = units_named(py_units);
  return units ? str_from(units->name()) : nullptr;
}

// texts(blob, ends) -> [str]: UTF-8 texts back to back, each ending where `ends` (int64) says.
PyObject* texts(PyObject*, PyObject* args) {
  Py_buffer blob, ends;
  if (!PyArg_ParseTuple(args, "y*y*:texts", &blob, &ends)) return nullptr;
  // Both buffers must be released on each way out, including the error returns in the loop, so a
  // destructor does it.
  struct Release {
    Py_buffer* buffer;
    ~Release() { PyBuffer_Release(buffer); }
  } release_blob{&blob}, release_ends{&ends};
  // The division rounds down, so bytes left over after the last whole int64 are ignored.
  const size_t count = static_cast<size_t>(ends.len) / sizeof(int64_t);
  // The slots of the new list start out null and are filled in order. Dropping a partly filled
  // list on an early return is allowed, and PyList_SET_ITEM takes over the reference to each text.
  PyRef list(PyList_New(static_cast<Py_ssize_t>(count)));
  if (!list) return nullptr;
  const char* data = static_cast<const char*>(blob.buf);
  int64_t start = 0;
  for (size_t i = 0; i < count; ++i) {
    int64_t end = 0;
    // Copied out because a caller's buffer need not be aligned for int64.
    std::memcpy(&end, static_cast<const char*>(ends.buf) + i * sizeof(int64_t), sizeof end);
    // Keeps each slice inside the blob: ends may not go down or pass its length. With 6 bytes, the
    // ends 3 and 6 give bytes 0 to 2 and 3 to 5, while 3 and 2 raise ValueError. Bytes after the
    // last end are not reported.
    if (end < start || end > blob.len) return PyErr_Format(PyExc_ValueError, "texts: the ends do not fit the texts");
    PyObject* text = str_from(std::string_view(data + start, static_cast<size_t>(end - start)));
    if (!text) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), text);
    start = end;
  }
  return list.release();
}

PyObject* list_of(const std::vector<std::string>& texts) {
  PyRef list(PyList_New(0));
  if (!list) return nullptr;
  for (const auto& text : texts)
    if (!append(list.get(), str_from(text))) return nullptr;
  return list.release();
}

// Gives one row per component or block and one column per property. ids, each label list, shown
// and error_counts are filled in step, so index i means the same item in all of them.
PyObject* items(PyObject* self, PyObject* arg) {
  const Held& held = held_of(self);
  const report::WalkedRun& run = held.run;
  const char* kind_name = PyUnicode_Check(arg) ? PyUnicode_AsUTF8(arg) : nullptr;
  // Covers both an argument that is not a str and a str that has no UTF-8 form; the TypeError
  // replaces the encoding error in the second case.
  if (!kind_name) return PyErr_Format(PyExc_TypeError, "items() takes \"component\" or \"block\"");
  const std::string_view kind_text = kind_name;
  std::vector<std::string> ids;
  std::vector<std::pair<const char*, std::vector<std::string>>> labels;
  std::vector<std::vector<report::ShownResult>> shown;
  std::vector<long> error_counts;
  if (kind_text == "component") {
    labels = {{"alias", {}}};
    for (const auto& component : run.components) {
      ids.push_back(component.id);
      labels[0].second.push_back(component.alias);
      shown.push_back(report::shown_results(component.results, report::ItemKind::component, *held.units));
    }
  } else if (kind_text == "block") {
    // The first flowsheet that holds each block.
    std::vector<const std::string*> sheet_of(run.blocks.size(), nullptr);
    // The block number on a sheet is an index into run.blocks. A block that no sheet holds keeps a
    // null pointer and gets an empty flowsheet label.
    for (const auto& sheet : run.sheets)
      for (const auto& on_sheet : sheet.blocks)
        if (sheet_of[on_sheet.block] == nullptr) sheet_of[on_sheet.block] = &sheet.name;
    labels = {{"flowsheet", {}}, {"type", {}}, {"sub_block", {}}, {"name", {}}};
    for (size_t i = 0; i < run.blocks.size(); ++i) {
      const report::WalkedBlock& block = run.blocks[i];
      ids.push_back(block.id);
      labels[0].second.push_back(sheet_of[i] ? *sheet_of[i] : std::string());
      labels[1].second.push_back(block.type);
      labels[2].second.push_back(block.sub_id);
      labels[3].second.push_back(block.display_name);
      long errors = 0;
      // Adds up the occurrences, not the entries: two errors with counts 2 and 3 give 5.
      for (const auto& error : block.errors) errors += error.count;
      error_counts.push_back(errors);
      shown.push_back(report::shown_results(block.results, report::ItemKind::block, *held.units));
    }
  } else {
    return PyErr_Format(PyExc_ValueError, "items() takes \"component\" or \"block\", not %R", arg);
  }

  std::vector<const std::vector<report::ShownResult>*> item_results;
  // These pointers refer to the elements of `shown`, which must therefore not grow from here on.
  for (const auto& results : shown) item_results.push_back(&results);
  std::vector<report::ItemRow> columns;
  for (report::ItemRow& row : report::item_rows(item_results, false))
    if (!row.heading) columns.push_back(std::move(row));

  PyRef py_ids(list_of(ids));
  PyRef py_labels(PyDict_New());
  PyRef py_columns(PyList_New(0));
  PyRef py_cells(PyList_New(0));
  if (!py_ids || !py_labels || !py_columns || !py_cells) return nullptr;
  for (const auto& [name, texts] : labels) {
    PyRef list(list_of(texts));
    if (!list || PyDict_SetItemString(py_labels.get(), name, list.get()) < 0) return nullptr;
  }
  // The error counts are integers, so they cannot go through the text labels and are added to the
  // same dictionary separately.
  if (kind_text == "block") {
    PyRef list(PyList_New(0));
    if (!list) return nullptr;
    for (long count : error_counts)
      if (!append(list.get(), PyLong_FromLong(count))) return nullptr;
    if (PyDict_SetItemString(py_labels.get(), "errors", list.get()) < 0) return nullptr;
  }
  for (const report::ItemRow& column : columns) {
    // A property given per component carries the component in its name, so "Flow" for "H2O"
    // becomes the column "Flow (H2O)".
    const std::string name = column.component.empty() ? column.property : column.property + " (" + column.component + ")";
    if (!append(py_columns.get(), Py_BuildValue("(NN)", str_from(name), str_from(column.unit)))) return nullptr;
  }
  // The source keeps cells by column and then item; the result is turned round, so cells[i][j] is
  // item i in column j. A result the item lacks gives None, so each row has the full width.
  for (size_t i = 0; i < ids.size(); ++i) {
    PyRef row(PyList_New(0));
    if (!row) return nullptr;
    for (const report::ItemRow& column : columns) {
      const report::ShownResult* cell = column.cells[i];
      PyObject* value = cell == nullptr ? Py_NewRef(Py_None)
                        : cell->number ? PyFloat_FromDouble(*cell->number)
                                       : str_from(cell->text);
      if (!append(row.get(), value)) return nullptr;
    }
    if (PyList_Append(py_cells.get(), row.get()) < 0) return nullptr;
  }
  return Py_BuildValue("(NNNN)", py_ids.release(), py_labels.release(), py_columns.release(), py_cells.release());
}

PyObject* cell_value(const report::BalanceCell& cell) {
  // The number wins over the text, so text appears in the result only for a cell without a number.
  if (cell.number) return PyFloat_FromDouble(*cell.number);
  return cell.empty() ? Py_NewRef(Py_None) : str_from(cell.text);
}

PyObject* profile_of(const report::ColumnProfile& profile) {
  PyRef stages(list_of(profile.stages));
  PyRef columns(PyList_New(0));
  if (!stages || !columns) return nullptr;
  for (const report::ProfileColumn& column : profile.columns) {
    PyRef values(PyList_New(0));
    if (!values) return nullptr;
    // A missing value gives None and not a shorter list, so the later values keep their positions.
    for (const auto& value : column.values)
      if (!append(values.get(), value ? PyFloat_FromDouble(*value) : Py_NewRef(Py_None))) return nullptr;
    // The format O adds a reference for the tuple, because `values` keeps its own and drops it at
    // the end of the pass. The two texts are new references and go in with N.
    if (!append(columns.get(), Py_BuildValue("(NNO)", str_from(column.label), str_from(column.unit), values.get())))
      return nullptr;
  }
  return Py_BuildValue("(NN)", stages.release(), columns.release());
}

// The balance is computed anew at each call and copied into Python objects, so nothing returned
// refers to `made`.
PyObject* balance(PyObject* self, PyObject*) {
  const Held& held = held_of(self);
  const report::Balance made = report::make_balance(held.run, *held.units);
  PyRef sheets(PyList_New(0));
  if (!sheets) return nullptr;
  for (const report::SheetBalance& sheet : made.sheets) {
    PyRef streams(PyList_New(0)), rows(PyList_New(0)), profiles(PyDict_New());
    if (!streams || !rows || !profiles) return nullptr;
    for (const report::StreamColumn& stream : sheet.streams)
      if (!append(streams.get(), Py_BuildValue("(NNN)", str_from(stream.name), list_of(stream.from), list_of(stream.to))))
        return nullptr;
    for (const report::BalanceRow& row : sheet.rows) {
      PyRef cells(PyList_New(0));
      if (!cells) return nullptr;
      for (const report::BalanceCell& cell : row.cells)
        if (!append(cells.get(), cell_value(cell))) return nullptr;
      if (!append(rows.get(), Py_BuildValue("(NNNNO)", str_from(row.label), str_from(row.component),
                                            str_from(row.unit), str_from(row.property), cells.get())))
        return nullptr;
    }
    for (const report::BlockSummary& block : sheet.blocks) {
      // Only blocks with a profile get an entry, so the dictionary can be empty. It is keyed by
      // block id within the one sheet.
      if (!block.profile) continue;
      PyRef profile(profile_of(*block.profile));
      PyRef id(str_from(block.id));
      if (!profile || !id || PyDict_SetItem(profiles.get(), id.get(), profile.get()) < 0) return nullptr;
    }
    if (!append(sheets.get(), Py_BuildValue("(NNNN)", str_from(sheet.name), streams.release(), rows.release(),
                                            profiles.release())))
      return nullptr;
  }
  return sheets.release();
}

PyObject* compare(PyObject* self, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"other", "rtol", "atol", nullptr};
  PyObject* other;
  // Parsing leaves a variable untouched when its argument is omitted, so the defaults are those of
  // the Tolerance type. The O! format refuses any `other` that is not a WalkedRun, which held_of
  // below relies on.
  report::Tolerance tolerance;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O!|dd:compare", const_cast<char**>(keywords), walked_run_type, &other,
                                   &tolerance.relative, &tolerance.absolute))
    return nullptr;
  // Written as a negated test so that NaN is refused too: NaN >= 0 is false, while a test for < 0
  // would let it pass.
  if (!(tolerance.relative >= 0) || !(tolerance.absolute >= 0))
    return PyErr_Format(PyExc_ValueError, "rtol and atol must be numbers of at least 0");
  const Held& a = held_of(self);
  const Held& b = held_of(other);
  // Only this run's units are handed to compare_runs, so both runs must have been read under the
  // same units name.
  if (a.units_name != b.units_name)
    return PyErr_Format(PyExc_ValueError, "the runs are shown in different units (%s and %s): read both in one set",
                        a.units_name.c_str(), b.units_name.c_str());
  const report::Comparison comparison = report::compare_runs(a.run, b.run, *a.units, tolerance);

  // The order here must match that of `cells` below, as the two are paired by position: index 8,
  // "a", takes number(value.a).
  const char* names[] = {"flowsheet", "kind", "item",     "phase",  "property", "component", "unit",
                         "difference", "a",   "b",        "text_a", "text_b",   "relative_change"};
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  std::vector<PyObject*> lists;  // borrowed from the dictionary
  for (const char* name : names) {
    PyRef list(PyList_New(0));
    if (!list || PyDict_SetItemString(dict.get(), name, list.get()) < 0) return nullptr;
    lists.push_back(list.get());
  }
  // NaN stands both for a value missing in that run and for one without a number. The text column
  // tells them apart: it is None only for the missing value.
  auto number = [](const std::optional<report::ShownResult>& value) {
    return PyFloat_FromDouble(value && value->number ? *value->number : std::nan(""));
  };
  auto text = [](const std::optional<report::ShownResult>& value) {
    return value ? str_from(value->text) : Py_NewRef(Py_None);
  };
  for (const report::ComparedValue& value : comparison.values) {
    PyObject* cells[] = {str_from(value.flowsheet),
                         str_from(value.kind),
                         str_from(value.item),
                         str_from(value.phase),
                         str_from(value.property),
                         str_from(value.component),
                         str_from(value.data_unit),
                         str_from(report::difference_name(value.difference)),
                         number(value.a),
                         number(value.b),
                         text(value.a),
                         text(value.b),
                         PyFloat_FromDouble(value.relative_change)};
    bool ok = true;
    // append comes before `ok` in the condition so that it runs for each cell even after a
    // failure; otherwise the references of the remaining cells would never be dropped.
    for (size_t c = 0; c < lists.size(); ++c) ok = append(lists[c], cells[c]) && ok;
    if (!ok) return nullptr;
  }
  return dict.release();
}

PyMethodDef walked_run_methods[] = {
    {"header", guarded<header>, METH_NOARGS, "header() -> the run's file, reader, name, date, description, units."},
    {"tidy", guarded<tidy>, METH_NOARGS, "tidy() -> (strings, codes, values, texts, text_ends): the tidy table's rows."},
    {"items", guarded<items>, METH_O, "items(\"component\" or \"block\") -> (ids, labels, columns, cells)."},
    {"balance", guarded<balance>, METH_NOARGS,
     "balance() -> [(flowsheet, streams, rows, profiles)]: the heat-and-material balance."},
    {"compare", reinterpret_cast<PyCFunction>(slot<compare>()), METH_VARARGS | METH_KEYWORDS,
     "compare(other, rtol=1e-6, atol=0) -> {column: list}: the values that differ."},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

bool add_walked_runs(PyObject* module) {
  static PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(walked_run_dealloc)},
      {Py_tp_methods, walked_run_methods},
      {Py_tp_doc, const_cast<char*>("A run walked as tqmapper-report walks it (tqmapper.read gives it as a Run).")},
      {0, nullptr},
  };
  // Python code cannot create a WalkedRun by calling the type, so instances come from walk(),
  // which sets `held`.
  PyType_Spec spec{"tqmapper.WalkedRun", sizeof(WalkedRunObject), 0,
                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  walked_run_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
  read_error = PyErr_NewExceptionWithDoc("tqmapper.ReadError",
                                         "A run file that its reader cannot read: the message names the file, the "
                                         "place in it and the fault.",
                                         PyExc_Exception, nullptr);
  // The method definitions are static because a function object keeps a pointer to its definition
  // and does not copy it.
  static PyMethodDef walk_method{"walk", reinterpret_cast<PyCFunction>(slot<walk, Shown::AsMemberFailure>()),
                                 METH_VARARGS | METH_KEYWORDS,
                                 "walk(path, units='si', reader=None) -> WalkedRun: the run walked as\n"
                                 "tqmapper-report walks it; tqmapper.read makes a Run of it."};
  static PyMethodDef texts_method{"texts", guarded<texts>, METH_VARARGS,
                                  "texts(blob, ends) -> [str]: UTF-8 texts back to back, each ending at its\n"
                                  "int64 in ends, as WalkedRun.tidy() gives them."};
  static PyMethodDef units_method{"units_name", guarded<units_name>, METH_O,
                                  "units_name(units) -> str: the set's name or the unit file's path, once the\n"
                                  "file is read and checked; ValueError with the report's message if not."};
  // Passed to each function as its __module__.
  PyRef module_name(PyModule_GetNameObject(module));
  PyRef walk_function(module_name ? PyCFunction_NewEx(&walk_method, module, module_name.get()) : nullptr);
  PyRef texts_function(module_name ? PyCFunction_NewEx(&texts_method, module, module_name.get()) : nullptr);
  PyRef units_function(module_name ? PyCFunction_NewEx(&units_method, module, module_name.get()) : nullptr);
  // The creation results are tested before the first addition, so a failed one adds nothing to the
  // module. PyModule_AddObjectRef takes its own reference, which leaves the two globals valid and
  // lets the PyRefs drop theirs.
  return walked_run_type && read_error && walk_function && texts_function && units_function &&
         PyModule_AddObjectRef(module, "WalkedRun", reinterpret_cast<PyObject*>(walked_run_type)) == 0 &&
         PyModule_AddObjectRef(module, "ReadError", read_error) == 0 &&
         PyModule_AddObjectRef(module, "walk", walk_function.get()) == 0 &&
         PyModule_AddObjectRef(module, "texts", texts_function.get()) == 0 &&
         PyModule_AddObjectRef(module, "units_name", units_function.get()) == 0;
}

}  // namespace tqmapper::python
