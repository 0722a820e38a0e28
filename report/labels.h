#pragma once
// Readable labels for the names results are filed under, in the words DWSIM
// shows them with (its property captions: "Temperature", "Mass Flow",
// "Heat Added"), from one table. A name the table does not know is its own
// label, so that nothing a reader adds is hidden or renamed on a guess.

#include <string>
#include <string_view>

namespace tqmapper::report {

// The label of a stream result's property (the name without its phase):
// "massflow" is "Mass Flow", "MoleFraction" is "Molar Fraction".
std::string stream_label(std::string_view property);

// The label of a block result, which may depend on the block's type as the
// reader gives it: DeltaQ of a "Heater" is "Heat Added", of a "Cooler" "Heat
// Removed", of a "Compressor" "Power Required"; Eficiencia is "Efficiency".
std::string block_label(std::string_view block_type, std::string_view property);

// A block type as words: "Reactor_Gibbs" is "Gibbs Reactor",
// "DistillationColumn" "Distillation Column"; an unknown type as it is.
std::string block_type_label(std::string_view block_type);

}  // namespace tqmapper::report
