# The files of this folder that define a file-local name (a trace unit, a
# helper) that another file of their target defines too: each compiles on its
# own, outside the unity batches. Included by every build that compiles them
# (this folder's, and the sub-builds' in tests/tsan and platform/broker/m32).
set(unity_alone
  zbn_zbntasmf_agent.cpp zbn_zbntasnd_agent.cpp zbn_zbntasth_agent.cpp zbn_zbntastr_agent.cpp
  zbn_zbntbrkr_agent.cpp zbn_zbntcomp_agent.cpp zbn_zbntdfeg_agent.cpp zbn_zbntdffn_agent.cpp
  zbn_zbntdfmf_agent.cpp zbn_zbntdfna_agent.cpp zbn_zbntdsea_agent.cpp zbn_zbntdsen_agent.cpp
  zbn_zbntdses_agent.cpp zbn_zbntflev_agent.cpp zbn_zbntprev_agent.cpp zbn_zbntpsmg_agent.cpp
  zbn_zbntpsms_agent.cpp zbn_zbntpsmt_agent.cpp zbn_zbntpsst_agent.cpp zbn_zbntstbr_agent.cpp
  zbn_zbntsteg_agent.cpp zbn_zbntstfn_agent.cpp zbn_zbntstmf_agent.cpp zbn_zbntstsf_agent.cpp
  zbn_zbntdser_agent.cpp)
list(TRANSFORM unity_alone PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_source_files_properties(${unity_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
