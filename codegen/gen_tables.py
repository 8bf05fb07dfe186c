#!/usr/bin/env python3
"""Writes the framework bindings of attribute tables from their definition files.

Usage: gen_tables.py --prefix zvx --out DIR DEF.tbl...

A definition file describes one table, one statement a line ('#' starts a comment):

    table QMANAGER          table name, upper case; the file is named <table in lower case>.tbl
    application ZVX         application the table registers under
    allocation 90           rows the framework allocates first for a request
    collector no            yes once the hand-written collector <prefix>_<t>_agent exists
    memorymanager no        yes: the manager and the row-set class (so the collector too)
                            also derive from the configuration agent's zgt::CMMemoryManager
    init plain              how the table registers (default plain):
                              plain        <prefix>_<t>_init() with TableManager::RegisterWithManager
                              application  <prefix>_<t>_init(zgt::CMAgentApplication*), the same
                                           registration; the manager keeps the application and
                                           hands it to every collector it makes
                              named        <prefix>_<t>_init(const char* tableName,
                                           zgt::CMAgentApplication*): registers under the name
                                           given with RemoteManager::RegisterClass; the manager
                                           keeps the application as above
    trace state             the trace bit that guards PrintSelf's dump: state (0x10, the
                            default) or dump (0x04)
    column qmname 9 48      one line per column, in row order: lower-case name, type code, width

Type codes: 9 fixed-width characters, 12 UTF-8 text, 3 signed and 4 unsigned 32-bit
integers (width 4). A character column starts right after the previous column; an
integer column starts at the next multiple of 4. A row with integer columns that
ends off a multiple of 4 is padded up to it with zero bytes.

For each table <t> (lower-case table name) the generator writes into DIR:
    <prefix>_<t>_data.h        row record <prefix>_<t>_data_t and its column list
    <prefix>_<t>.h             row-set class <prefix>_<t>_base, manager <prefix>_<t>_manager
    <prefix>_<t>.cpp           the row-set class, the globals and the push path
                               (EventArrived answers 0 while no manager is registered,
                               so producers link without the collectors)
    <prefix>_<t>_register.cpp  the manager's construction (CreateQnagf) and <prefix>_<t>_init;
                               it needs the collector's header "<prefix>_<t>_agent.h", so it
                               is compiled only for a table whose collector exists
and once for all tables:
    <prefix>_tables.h, .cpp    the enabled tables (collector yes) of the plain init form, in
                               the order given
"""

import argparse
import os
import re
import sys

TYPE_NAMES = {9: "char", 12: "utf8", 3: "int", 4: "unsigned"}
INTEGER_TYPES = (3, 4)
GENERATOR_VERSION = "0100"
INIT_FORMS = ("plain", "application", "named")
DUMP_BITS = {"state": "RAS1_STATE", "dump": "RAS1_DUMP"}


class DefinitionError(Exception):
    pass


class Column:
    def __init__(self, name, type_code, width, offset):
        self.name = name
        self.type_code = type_code
        self.width = width
        self.offset = offset

    @property
    def is_integer(self):
        return self.type_code in INTEGER_TYPES

    @property
    def filter_name(self):
        return self.name.upper()


class Table:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.application = None
        self.allocation = None
        self.collector = False
        self.memory_manager = False
        self.init = "plain"
        self.dump_bit = DUMP_BITS["state"]
        self.columns = []
        self.row_size = 0

    @property
    def lower(self):
        return self.name.lower()


def parse_definition(path):
    table = Table(path)
    offset = 0
    seen = set()
    with open(path, encoding="utf-8") as handle:
        for number, raw in enumerate(handle, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            where = f"{path}:{number}"
            key = words[0]
            if key == "column":
                if len(words) != 4:
                    raise DefinitionError(f"{where}: expected 'column <name> <type> <width>'")
                name = words[1]
                if not re.fullmatch(r"[a-z][a-z0-9_]*", name):
                    raise DefinitionError(f"{where}: column name '{name}' is not a lower-case identifier")
                if name in seen:
                    raise DefinitionError(f"{where}: column '{name}' appears twice")
                seen.add(name)
                try:
                    type_code, width = int(words[2]), int(words[3])
                except ValueError:
                    raise DefinitionError(f"{where}: type and width must be numbers") from None
                if type_code not in TYPE_NAMES:
                    raise DefinitionError(f"{where}: unknown type code {type_code}")
                if type_code in INTEGER_TYPES:
                    if width != 4:
                        raise DefinitionError(f"{where}: an integer column is 4 bytes wide")
                    offset = (offset + 3) // 4 * 4
                elif not 0 < width <= 32767:
                    raise DefinitionError(f"{where}: width {width} out of range")
                table.columns.append(Column(name, type_code, width, offset))
                offset += width
            elif key in ("table", "application", "allocation", "collector", "memorymanager", "init", "trace"):
                if len(words) != 2:
                    raise DefinitionError(f"{where}: expected '{key} <value>'")
                value = words[1]
                if key == "table":
                    if not re.fullmatch(r"[A-Z][A-Z0-9_]*", value):
                        raise DefinitionError(f"{where}: table name must be upper case")
                    table.name = value
                elif key == "application":
                    table.application = value
                elif key == "allocation":
                    if not value.isdigit() or int(value) < 1:
                        raise DefinitionError(f"{where}: allocation must be a positive number")
                    table.allocation = int(value)
                elif key == "init":
                    if value not in INIT_FORMS:
                        raise DefinitionError(f"{where}: init is one of {', '.join(INIT_FORMS)}")
                    table.init = value
                elif key == "trace":
                    if value not in DUMP_BITS:
                        raise DefinitionError(f"{where}: trace is one of {', '.join(DUMP_BITS)}")
                    table.dump_bit = DUMP_BITS[value]
                else:
                    if value not in ("yes", "no"):
                        raise DefinitionError(f"{where}: {key} is yes or no")
                    setattr(table, "collector" if key == "collector" else "memory_manager", value == "yes")
            else:
                raise DefinitionError(f"{where}: unknown statement '{key}'")
    for key in ("name", "application", "allocation"):
        if getattr(table, key) is None:
            raise DefinitionError(f"{path}: missing '{'table' if key == 'name' else key}'")
    if not table.columns:
        raise DefinitionError(f"{path}: no columns")
    expected_file = table.lower + ".tbl"
    if os.path.basename(path) != expected_file:
        raise DefinitionError(f"{path}: table {table.name} belongs in {expected_file}")
    if any(c.is_integer for c in table.columns):
        offset = (offset + 3) // 4 * 4
    table.row_size = offset
    if offset > 32767:
        raise DefinitionError(f"{path}: row of {offset} bytes does not fit a column offset")
    return table


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as handle:
            if handle.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as handle:
        handle.write(text)


def banner(table):
    return f"// Generated by codegen/gen_tables.py from {os.path.basename(table.path)}; do not edit.\n"


def data_header(p, t):
    n = f"{p}_{t.lower}"
    out = [banner(t), "#pragma once\n\n#include <cstddef>\n#include <cstdint>\n\n#include \"codegen/table_column.h\"\n\n"]
    out.append(f"// One row of table {t.name}.\nstruct {n}_data_t {{\n")
    for c in t.columns:
        if c.type_code == 3:
            out.append(f"  int32_t {c.name};\n")
        elif c.type_code == 4:
            out.append(f"  uint32_t {c.name};\n")
        else:
            out.append(f"  char {c.name}[{c.width}];\n")
    out.append("};\n\n")
    out.append(f"static_assert(sizeof({n}_data_t) == {t.row_size});\n")
    for c in t.columns:
        out.append(f"static_assert(offsetof({n}_data_t, {c.name}) == {c.offset});\n")
    out.append(f"\ninline constexpr int {n}_column_count = {len(t.columns)};\n")
    out.append(f"inline constexpr unsigned long {n}_row_size = {t.row_size};\n")
    out.append(f"inline constexpr unsigned long {n}_allocation_default = {t.allocation};\n\n")
    out.append(f"// Columns of {t.name} in row order: name, filter name, offset, width, type code.\n")
    out.append(f"inline constexpr AgfTableColumn {n}_columns[{len(t.columns)}] = {{\n")
    for c in t.columns:
        out.append(f"    {{\"{c.name}\", \"{c.filter_name}\", {c.offset}, {c.width}, {c.type_code}}},\n")
    out.append("};\n")
    return "".join(out)


def memory_base(t):
    return ", public zgt::CMMemoryManager" if t.memory_manager else ""


def accessor_type(c):
    return {3: "int", 4: "unsigned int"}.get(c.type_code, "const char*")


def binding_header(p, t):
    n = f"{p}_{t.lower}"
    out = [banner(t), "#pragma once\n\n#include \"agf/qnagf.h\"\n", f"#include \"{n}_data.h\"\n"]
    if t.memory_manager:
        out.append("#include \"zgt/framework/memory_manager.h\"\n")
    out.append("\n")
    if t.init != "plain":
        out.append("namespace zgt {\nclass CMAgentApplication;\n}\n\n")
    out.append(f"class {n}_manager;\n\n")
    out.append(f"extern const char* {n}_application;\n")
    out.append(f"extern const char* {n}_table;\n")
    out.append(f"extern const char* const {n}_ident;\n")
    out.append(f"// The table's one manager; null until {n}_init has run.\n")
    out.append(f"extern {n}_manager* {n}_static_manager;\n\n")
    out.append(f"""// Row set of a request on {t.name}; the collector {n}_agent derives from it.
class {n}_base : public qnagf{memory_base(t)} {{
 public:
  {n}_base(RequestDetail* detail, ContextInfo* context, TableManager* manager);
  void PrintSelf() override;
  int NumColumns() override;
  int GetColumnInfo(ColumnInfo* info, int index) override;
  ~{n}_base() override;
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override;
  // Inserts the rows that pass the request's filter; 0 or the first failed InsertRow's result.
  virtual int AddData({n}_data_t* rows, int count);

  int IsRowException({n}_data_t* row);
  int CheckDataIndex(int index);
  char* GetRow(int index);

""")
    for c in t.columns:
        out.append(f"  {accessor_type(c)} _get_value_{c.name}(int index);\n")
    out.append("};\n\n")
    keeps = t.init != "plain"
    out.append(f"""// Manager of table {t.name}: makes one {n}_agent per request and hands pushed rows
// to every open request.
class {n}_manager : public TableManager{memory_base(t)} {{
 public:
""")
    if keeps:
        out.append(f"""  // Keeps the agent application, which every collector it makes receives.
  {n}_manager(const char* application, const char* table, zgt::CMAgentApplication* agentApplication);
""")
    else:
        out.append(f"  {n}_manager(const char* application, const char* table);\n")
    out.append(f"""  ~{n}_manager() override;
  qnagf* CreateQnagf(RequestDetail* detail, ContextInfo* context) override;

  static int EventArrived({n}_data_t* rows, int count);
  int AddDataToEvent({n}_data_t* rows, int count);
""")
    if keeps:
        out.append("""
 private:
  zgt::CMAgentApplication* agentApplication_;
""")
    out.append(f"""}};

// Keeps the manager in {n}_static_manager and registers it: the registration's
// result, or 0x21060002 when there is no manager.
int {n}_register_manager({n}_manager* manager);
""")
    if t.init == "plain":
        out.append(f"// Creates and registers the table's manager.\nint {n}_init();\n")
    elif t.init == "application":
        out.append(f"// Creates and registers the table's manager for the application.\n"
                   f"int {n}_init(zgt::CMAgentApplication* application);\n")
    else:
        out.append(f"// Creates and registers the table's manager under the name given (kept in\n"
                   f"// {n}_table) for the application.\n"
                   f"int {n}_init(const char* tableName, zgt::CMAgentApplication* application);\n")
    return "".join(out)


def binding_source(p, t, stamp):
    n = f"{p}_{t.lower}"
    cols = f"{n}_columns"
    out = [banner(t), f"#include \"{n}.h\"\n\n#include \"agf/ras1.h\"\n#include \"codegen/table_binding.h\"\n\n"]
    out.append(f"const char* {n}_application = \"{t.application}\";\n")
    out.append(f"const char* {n}_table = \"{t.name}\";\n")
    out.append(f"const char* const {n}_ident = \"@(#) AGF: {t.application}.{t.name}, version: {GENERATOR_VERSION} on {stamp}\";\n")
    out.append(f"{n}_manager* {n}_static_manager = nullptr;\n\n")
    out.append(f"""{n}_base::{n}_base(RequestDetail* detail, ContextInfo* context, TableManager* manager)
    : qnagf(detail, context, manager) {{
  static RAS1_EPB point = RAS1_POINT(nullptr, "{n}_base::{n}_base");
  const bool flow = (RAS1_Sync(&point) & RAS1_FLOW) != 0;
  if (flow) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
  SetRowSize({n}_row_size);
  SetAllocationDefault({n}_allocation_default);
  if (flow) RAS1_Event(&point, __LINE__, RAS1_EVENT_EXIT);
}}

{n}_base::~{n}_base() = default;

int {n}_base::NumColumns() {{ return {n}_column_count; }}

int {n}_base::GetColumnInfo(ColumnInfo* info, int index) {{
  if (index < 0 || index >= NumColumns() || index >= {n}_column_count) return AGF_BAD_COLUMN_INDEX;
  agfDescribeColumn({cols}[index], info);
  return 0;
}}

int {n}_base::ColumnIsException(char* row, char* column, _IntfOper op, char* value) {{
  return agfColumnTerm({cols}, {n}_column_count, row, column, op, value);
}}

int {n}_base::IsRowException({n}_data_t* row) {{
  return CheckForException(reinterpret_cast<char*>(row));
}}

int {n}_base::AddData({n}_data_t* rows, int count) {{
  static RAS1_EPB point = RAS1_POINT(nullptr, "{n}_base::AddData");
  const uint32_t flags = RAS1_Sync(&point);
  if (flags & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
  int result = 0;
  for (int i = 0; i < count && result == 0; ++i) {{
    if (IsRowException(&rows[i]) != 0) {{
      if (flags & RAS1_DETAIL) RAS1_Printf(&point, __LINE__, "Passing row %d to InsertRow().", i);
      result = InsertRow(reinterpret_cast<char*>(&rows[i]));
    }}
  }}
  if (flags & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_EXIT);
  return result;
}}

int {n}_base::CheckDataIndex(int index) {{ return index >= 0 && index < NumDataItems() ? 1 : 0; }}

char* {n}_base::GetRow(int index) {{ return Data(index); }}

""")
    for c in t.columns:
        out.append(f"{accessor_type(c)} {n}_base::_get_value_{c.name}(int index) {{\n")
        fallback = "0" if c.is_integer else "nullptr"
        out.append(f"  if (CheckDataIndex(index) == 0) return {fallback};\n")
        out.append(f"  return reinterpret_cast<const {n}_data_t*>(GetRow(index))->{c.name};\n}}\n\n")
    out.append(f"""namespace {{

// Walks the open requests under the manager's lock, which the framework also
// takes to open and close requests: a request in the list cannot end meanwhile.
// It reaches the manager through its framework base only, so that this file
// does not need the manager's own type information (kept with its
// registration, which only a program with the collector links).
int pushToOpenRequests(TableManager* manager, {n}_data_t* rows, int count) {{
  int result = 0;
  manager->lock();
  QnagfListIter requests(manager->GetQnagfList());
  while (qnagf* request = requests.Next()) {{
    qnagf* use = qnagf::UseHandle(request->Handle());
    if (use == nullptr) continue;  // a request that is closing takes no more rows
    static_cast<{n}_base*>(use)->AddData(rows, count);
    const int dispatched = use->Dispatch();
    if (dispatched != 0) result = dispatched;
    use->ClearCount();
    use->Drop();
  }}
  manager->unlock();
  return result;
}}

}}  // namespace

int {n}_manager::EventArrived({n}_data_t* rows, int count) {{
  static RAS1_EPB point = RAS1_POINT(nullptr, "{n}_manager::EventArrived");
  const bool flow = (RAS1_Sync(&point) & RAS1_FLOW) != 0;
  if (flow) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
  TableManager* manager = {n}_static_manager;
  const int result = manager != nullptr ? pushToOpenRequests(manager, rows, count) : 0;
  if (flow) RAS1_Event(&point, __LINE__, RAS1_EVENT_EXIT);
  return result;
}}

int {n}_manager::AddDataToEvent({n}_data_t* rows, int count) {{ return pushToOpenRequests(this, rows, count); }}

""")
    out.append(f"""void {n}_base::PrintSelf() {{
  static RAS1_EPB point = RAS1_POINT(nullptr, "{n}_base::PrintSelf");
  const uint32_t flags = RAS1_Sync(&point);
  if (flags & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_ENTRY);
  if (flags & {t.dump_bit}) {{
    const unsigned handle = static_cast<unsigned>(Handle());
    RAS1_Printf(&point, __LINE__, "{n}_base @%p <%u,%u>\\n", static_cast<void*>(this), handle, handle);
    RAS1_Printf(&point, __LINE__, "\\t::appl=%s,table=%s,interval=%d,samptype=%d\\n", ApplicationName(),
                TableName(), static_cast<int>(_get_interval()), _get_sampletype());
    DumpThresholds();
    RAS1_Printf(&point, __LINE__, "\\t_data {{\\n");
    RAS1_Printf(&point, __LINE__, "\\t\\tcount=%d, allocated=%d, allocSize=%d\\n", NumDataItems(),
                NumRowsAllocated(), static_cast<int>(AllocationDefault()));
    for (int i = 0; i < NumDataItems(); ++i) {{
      RAS1_Printf(&point, __LINE__, "\\t\\t{{\\n");
""")
    for c in t.columns:
        if c.type_code == 3:
            out.append(f"      RAS1_Printf(&point, __LINE__, \"\\t\\t{c.name}=%d\\n\", _get_value_{c.name}(i));\n")
        elif c.type_code == 4:
            out.append(f"      RAS1_Printf(&point, __LINE__, \"\\t\\t{c.name}=%u\\n\", _get_value_{c.name}(i));\n")
        else:
            out.append(f"      RAS1_Printf(&point, __LINE__, \"\\t\\t{c.name}=\\\"%.{c.width}s\\\"\\n\", _get_value_{c.name}(i));\n")
    out.append(f"""      RAS1_Printf(&point, __LINE__, "\\t\\t}}\\n");
    }}
    RAS1_Printf(&point, __LINE__, "}}\\n");
  }}
  if (flags & RAS1_FLOW) RAS1_Event(&point, __LINE__, RAS1_EVENT_EXIT);
}}

""")
    return "".join(out)


def register_source(p, t):
    n = f"{p}_{t.lower}"
    if t.init == "plain":
        making = f"""{n}_manager::{n}_manager(const char* application, const char* table) : TableManager(application, table) {{}}

{n}_manager::~{n}_manager() = default;

qnagf* {n}_manager::CreateQnagf(RequestDetail* detail, ContextInfo* context) {{
  return new {n}_agent(detail, context, this);
}}

int {n}_init() {{
  return {n}_register_manager(new {n}_manager({n}_application, {n}_table));
}}
"""
    else:
        making = f"""{n}_manager::{n}_manager(const char* application, const char* table,
                                 zgt::CMAgentApplication* agentApplication)
    : TableManager(application, table), agentApplication_(agentApplication) {{}}

{n}_manager::~{n}_manager() = default;

qnagf* {n}_manager::CreateQnagf(RequestDetail* detail, ContextInfo* context) {{
  return new {n}_agent(detail, context, this, agentApplication_);
}}
"""
        if t.init == "application":
            making += f"""
int {n}_init(zgt::CMAgentApplication* application) {{
  return {n}_register_manager(new {n}_manager({n}_application, {n}_table, application));
}}
"""
        else:
            making += f"""
namespace {{
// The name the table registered under; {n}_table points into it.
std::string registeredTable;
}}  // namespace

int {n}_init(const char* tableName, zgt::CMAgentApplication* application) {{
  registeredTable = tableName != nullptr ? tableName : "";
  {n}_table = registeredTable.c_str();
  return {n}_register_manager(new {n}_manager({n}_application, {n}_table, application));
}}
"""
    registration = "RemoteManager::RegisterClass" if t.init == "named" else "TableManager::RegisterWithManager"
    includes = "#include <string>\n\n" if t.init == "named" else ""
    return banner(t) + f"""#include "{n}.h"

{includes}#include "agf/ras1.h"
#include "{n}_agent.h"

""" + making + f"""
int {n}_register_manager({n}_manager* manager) {{
  {n}_static_manager = manager;
  if ({n}_static_manager == nullptr) return AGF_NO_MANAGER;
  return {registration}({n}_static_manager);
}}
"""


def registry_files(p, tables):
    enabled = [t for t in tables if t.collector and t.init == "plain"]
    header = f"""// Generated by codegen/gen_tables.py; do not edit.
#pragma once

// One table whose collector exists, with its registration function.
struct {p.upper()}_TableInit {{
  const char* table;
  int (*init)();
}};

// The tables with a collector, in registration order, ended by {{nullptr, nullptr}}.
extern const {p.upper()}_TableInit {p}_table_inits[];
inline constexpr int {p}_table_init_count = {len(enabled)};
"""
    source = [f"// Generated by codegen/gen_tables.py; do not edit.\n#include \"{p}_tables.h\"\n\n"]
    for t in enabled:
        source.append(f"int {p}_{t.lower}_init();\n")
    source.append(f"\nconst {p.upper()}_TableInit {p}_table_inits[] = {{\n")
    for t in enabled:
        source.append(f"    {{\"{t.name}\", {p}_{t.lower}_init}},\n")
    source.append("    {nullptr, nullptr},\n};\n")
    return header, "".join(source)


def main(argv):
    parser = argparse.ArgumentParser(description="Writes table bindings from table definition files.")
    parser.add_argument("--prefix", required=True, help="product prefix of the generated names, e.g. zvx")
    parser.add_argument("--out", required=True, help="directory for the generated files")
    parser.add_argument("--stamp", default="01/01/00 00:00:00", help="date and time shown in the ident text")
    parser.add_argument("defs", nargs="+", help="table definition files, in registration order")
    args = parser.parse_args(argv)
    if not re.fullmatch(r"[a-z][a-z0-9]*", args.prefix):
        print("gen_tables: the prefix must be a lower-case identifier", file=sys.stderr)
        return 2
    try:
        tables = [parse_definition(path) for path in args.defs]
    except (DefinitionError, OSError) as error:
        print(f"gen_tables: {error}", file=sys.stderr)
        return 1
    names = [t.name for t in tables]
    if len(set(names)) != len(names):
        print("gen_tables: a table is defined twice", file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    p = args.prefix
    for t in tables:
        n = f"{p}_{t.lower}"
        write_if_changed(os.path.join(args.out, f"{n}_data.h"), data_header(p, t))
        write_if_changed(os.path.join(args.out, f"{n}.h"), binding_header(p, t))
        write_if_changed(os.path.join(args.out, f"{n}.cpp"), binding_source(p, t, args.stamp))
        write_if_changed(os.path.join(args.out, f"{n}_register.cpp"), register_source(p, t))
    header, source = registry_files(p, tables)
    write_if_changed(os.path.join(args.out, f"{p}_tables.h"), header)
    write_if_changed(os.path.join(args.out, f"{p}_tables.cpp"), source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
