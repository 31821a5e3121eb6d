// The declaration builder: plugs land under their index enum values, flags
// follow the construction rule, and a slip in the code is refused loudly.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/module_registry.h"
#include "engine/plug_list.h"
#include "engine/ug_base.h"

namespace mv {
namespace {

// Each value is the position its plug must take in the builder's sequence; the builder takes them
// only in this order, with none skipped or repeated.
enum ProbePlug : int { PN_SIGNAL, PN_LEVEL, PN_OUT, PN_MODE };

// The four plugs are declared in enum order. Each chained call sets a field on the plug just
// added. Level gets no flags call, so its flags come from the construction rule: the test expects
// IO_POLY_DEFAULT.
void declare_probe(InterfaceObjectArray& d) {
  PlugList p{d};
  p.in(PN_SIGNAL, "Signal", DT_VOLTS, "0").flags(IO_NOT_POLYPHONIC);
  p.in(PN_LEVEL, "Level", DT_VOLTS, "8").list("10,0,10,0").help("How loud");
  p.out(PN_OUT, "Out", DT_VOLTS);
  p.param(PN_MODE, "Mode", DT_ENUM, "1").list("A,B").flags(IO_HIDE);
}

// declare is the static function that ModuleType reads. list_plugs runs the same declarations and
// then binds this unit's fields to them.
class ProbeUnit : public ug_base {
 public:
  static void declare(InterfaceObjectArray& d) { declare_probe(d); }
  void list_plugs(InterfaceObjectArray& d) override {
    // The builder is made before declare(d) appends anything, so the bind calls below resolve the
    // enum indices against the same start of d.
    PlugList p{d};
    declare(d);
    // bind_volts sets block_variable and is allowed only on volts plugs. bind_value sets variable
    // on the others. Level is left unbound, so both its pointers stay null.
    p.bind_volts(PN_SIGNAL, &in_);
    p.bind_volts(PN_OUT, &out_);
    p.bind_value(PN_MODE, &mode_);
  }
  float* in_ = nullptr;
  float* out_ = nullptr;
  std::int16_t mode_ = 0;
};

TEST(PlugList, AppendsEachPlugWithItsFieldsAfterWhatTheArrayHeld) {
  // The two default entries stand in for a base class's plugs, so the four declared plugs land at
  // 2..5.
  InterfaceObjectArray d(2);  // a base class's plugs come first
  declare_probe(d);
  ASSERT_EQ(d.size(), 6u);
  struct Case {
    const char* name;
    int direction, data_type;
    const char* default_value;
    const char* list;
    std::uint32_t flags;
  };
  const Case cases[] = {
      {"Signal", DR_IN, DT_VOLTS, "0", "", IO_NOT_POLYPHONIC},
      {"Level", DR_IN, DT_VOLTS, "8", "10,0,10,0", IO_POLY_DEFAULT},  // the construction rule
      {"Out", DR_OUT, DT_VOLTS, "", "", 0},
      {"Mode", DR_PARAMETER, DT_ENUM, "1", "A,B", IO_HIDE},
  };
  for (int i = 0; i < 4; ++i) {
    // The offset of 2 skips the entries that were already in the array.
    const InterfaceObject& o = d[2 + static_cast<std::size_t>(i)];
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(o.name, cases[i].name);
    EXPECT_EQ(o.direction, cases[i].direction);
    EXPECT_EQ(o.data_type, cases[i].data_type);
    EXPECT_EQ(o.default_value, cases[i].default_value);
    EXPECT_EQ(o.value_list, cases[i].list);
    EXPECT_EQ(o.flags, cases[i].flags);
  }
  // d[3] is Level, so help() attached its text to the plug declared in the same chain.
  EXPECT_EQ(d[3].help, "How loud");
}

TEST(PlugList, UnitBindsByIndex) {
  ProbeUnit unit;
  InterfaceObjectArray d;
  unit.list_plugs(d);
  EXPECT_EQ(d[PN_SIGNAL].block_variable, &unit.in_);
  EXPECT_EQ(d[PN_OUT].block_variable, &unit.out_);
  EXPECT_EQ(d[PN_MODE].variable, &unit.mode_);
  EXPECT_EQ(d[PN_LEVEL].variable, nullptr);
  EXPECT_EQ(d[PN_LEVEL].block_variable, nullptr);
}

TEST(PlugList, SlipsInTheCodeAreRefused) {
  InterfaceObjectArray d;
  PlugList p{d};
  p.in(0, "First", DT_VOLTS);
  // Index 1 is skipped here, and the next line repeats 0. The count stays at 1, so a refused call
  // adds no entry.
  EXPECT_THROW(p.in(2, "Skips one", DT_VOLTS), std::logic_error);
  EXPECT_THROW(p.out(0, "Twice", DT_VOLTS), std::logic_error);
  EXPECT_EQ(p.count(), 1);
  p.param(1, "Setting", DT_BOOL, "0");
  float* block = nullptr;
  bool value = false;
  // Plug 1 is a DT_BOOL parameter and plug 0 is volts, so each bind of the wrong kind is refused.
  // So are 2, which is past the count, and -1.
  EXPECT_THROW(p.bind_volts(1, &block), std::logic_error);   // not volts
  EXPECT_THROW(p.bind_value(0, &value), std::logic_error);   // volts
  EXPECT_THROW(p.bind_value(2, &value), std::logic_error);   // no such plug
  EXPECT_THROW(p.bind_volts(-1, &block), std::logic_error);
}

TEST(PlugList, ModuleTypeTakesTheUnitsDeclarations) {
  // unit<ProbeUnit>() supplies both the declare function and the cached declarations. make_info()
  // builds the record that gets registered.
  registry().register_module(
      ModuleType("Probe Builder", 9101, MT_INSERTABLE | MT_PANEL).unit<ProbeUnit>().document_class("Ctl_Probe")
          .make_info());
  const Module_Info* info = registry().find("Probe Builder");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->index, 9101);
  EXPECT_EQ(info->flags, 0x180u);
  EXPECT_EQ(info->document_class, "Ctl_Probe");
  EXPECT_EQ(info->declare, &ProbeUnit::declare);
  ASSERT_EQ(info->declarations.size(), 4u);
  // The prototype unit is gone: no pointers into it are kept.
  for (const InterfaceObject& o : info->declarations) {
    EXPECT_EQ(o.variable, nullptr);
    EXPECT_EQ(o.block_variable, nullptr);
  }
}

}  // namespace
}  // namespace mv
