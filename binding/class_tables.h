#pragma once
// The member table of each class (one function each, defined beside the
// subsystem's other tables).

#include "binding/member_table.h"

namespace tqmapper::binding {

const ClassTable& mapper_result_table();
const ClassTable& mapper_component_table();
const ClassTable& mapper_components_table();
const ClassTable& mapper_stream_table();
const ClassTable& mapper_streams_table();
const ClassTable& mapper_blocks_table();
const ClassTable& mapper_block_table();
const ClassTable& itqmapper_reader_table();
const ClassTable& mapper_port_table();
const ClassTable& mapper_connectivity_table();
const ClassTable& mapper_block_graphic_table();
const ClassTable& mapper_stream_graphic_table();
const ClassTable& mapper_point_table();
const ClassTable& mapper_flowsheets_table();
const ClassTable& mapper_sheet_connection_table();
const ClassTable& mapper_sheet_connections_table();

// The platform objects that members hand out.
const ClassTable& collection_table();
const ClassTable& dictionary_table();
const ClassTable& enumerator_table();

}  // namespace tqmapper::binding
