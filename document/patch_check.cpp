/*
 * Walks a document tree and collects the problems that stop a patch from playing as written:
 * unknown or unit-less module types, input values that do not parse or fall outside their list,
 * lines joined the wrong way, and a top container with no fed outputs. Checker appends to the
 * caller's vector in tree order. check_patch runs it over the root and then over the first child
 * container, and patch_problems_message turns the result into a capped text.
 */
#include "document/patch_check.h"

#include <stdexcept>

#include "document/container.h"
#include "document/line.h"
#include "document/plug.h"
#include "document/ug.h"
#include "engine/module_registry.h"
#include "engine/value_lists.h"

namespace mv {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

std::string lower(std::string s) {
  // Only ASCII letters are lowered; other bytes are left as they are.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string plug_place(const CPlug2& p) {
  std::string text;
  // Example: module "Osc" in "Main", plug "Pitch"; without an owner only the plug part remains.
  if (p.owner) text = describe_module(*p.owner) + ", ";
  return text + "plug " + quoted(p.GetName());
}

// A parameter counts as an input, both in the value checks and in the line directions.
bool is_input(int direction) { return direction == DR_IN || direction == DR_PARAMETER; }

// A few values of a list, for the message: "0 Sine, 1 Saw, 2 Ramp ...".
std::string list_sample(const EnumList& list) {
  std::string out;
  int value = 0;
  std::string text;
  const long long n = list.count();
  // Stops after 8 items or at the first item at() cannot read; range lists, and items whose text
  // is just their number, show the number alone.
  for (long long i = 0; i < n && i < 8; ++i) {
    if (!list.at(i, value, text)) break;
    if (!out.empty()) out += ", ";
    out += std::to_string(value);
    if (!list.is_range() && text != std::to_string(value)) out += " " + text;
  }
  if (n > 8) out += ", ...";
  return out;
}

class Checker {
 public:
  explicit Checker(std::vector<PatchProblem>& out) : out_(out) {}

  void container(const CContainer& c);
  void top_container(const CContainer& top);

 private:
  void module(const CUG& m);
  void value(const CUG& m, const CPlug2& p);
  void line(const CLine2& l);
  void add(PatchProblem::Severity s, std::string where, std::string what) {
    out_.push_back({s, std::move(where), std::move(what)});
  }

  std::vector<PatchProblem>& out_;
};

void Checker::container(const CContainer& c) {
  for (std::size_t i = 0; i < c.ChildCount(); ++i) {
    const CDocOb* child = c.ChildAt(i);
    if (auto* l = dynamic_cast<const CLine2*>(child)) {
      line(*l);
    } else if (auto* m = dynamic_cast<const CUG*>(child)) {
      module(*m);
      // A module that is itself a container is checked first, then its children, depth first.
      if (auto* inner = dynamic_cast<const CContainer*>(m)) container(*inner);
    }
  }
}

void Checker::module(const CUG& m) {
  // A disabled module's plug values are skipped as well.
  if (m.IsDisabled()) return;  // switched off on purpose
  // Plugs the engine would see: declared and not user-interface plugs. A
  // module with none is panel decoration and needs no unit.
  bool has_signal_plugs = false;
  for (std::size_t i = 0; i < m.PlugCount(); ++i) {
    const CPlug2* p = m.PlugAt(i);
    if (p->IsDeclared() && (p->GetFlags() & IO_UI_COMMUNICATION) == 0) has_signal_plugs = true;
  }
  if (!m.type) {
    add(PatchProblem::warning, describe_module(m),
        "module type " + quoted(m.unresolved_type_name) + " is unknown: the module makes no sound and passes nothing on");
  } else if (has_signal_plugs && !m.type->has_engine_unit()) {
    add(PatchProblem::warning, describe_module(m),
        "module type " + quoted(m.TypeName()) +
            " has no engine unit in this version: the module makes no sound and passes nothing on");
  }
  for (std::size_t i = 0; i < m.PlugCount(); ++i) value(m, *m.PlugAt(i));
}

void Checker::value(const CUG& m, const CPlug2& p) {
  if (!p.IsDeclared() || dynamic_cast<const CPlugIO2*>(&p)) return;
  int direction = DR_IN, type = DT_VOLTS;
  std::string list, default_value;
  // Any std::exception from the plug's lookups skips this plug without a report.
  try {
    direction = p.GetDirection();
    type = p.GetDataType();
    list = p.GetValueListText();
    if (p.HasDeclaration()) default_value = p.GetDeclaration().default_value;
  } catch (const std::exception&) {
    return;
  }
  (void)m;
  if (!is_input(direction)) return;
  const std::string& text = p.value_text;
  // The type's own default is what the type means, whatever it looks like.
  if (p.HasDeclaration() && text == default_value) return;
  switch (type) {
    case DT_VOLTS:
    case DT_FLOAT:
    case DT_DOUBLE: {
      double v = 0;
      if (!parse_real_strict(text, v))
        add(PatchProblem::error, plug_place(p), quoted(text) + " is not a number (it would be taken as 0)");
      break;
    }
    case DT_BOOL: {
      int v = 0;
      // Example: both "2" and "yes" fail this test.
      if (!parse_int_strict(text, v) || (v != 0 && v != 1))
        add(PatchProblem::error, plug_place(p), quoted(text) + " is not 0 or 1");
      break;
    }
    case DT_ENUM: {
      if (is_auto_list(list) || (p.GetFlags() & IO_FILENAME)) break;
      const EnumList values(list);
      int v = 0;
      if (!parse_int_strict(text, v)) {
        // A list item's name where its value belongs ("Saw" for 1).
        std::string hint;
        int value = 0;
        std::string item;
        // Example: text " saw " against an item Saw with value 1 matches after trimming and
        // lowering, giving the hint "; write 1 for "Saw"", which replaces the list sample.
        for (long long i = 0; i < values.count() && hint.empty(); ++i)
          if (values.at(i, value, item) && lower(item) == lower(std::string(trim_spaces(text))))
            hint = "; write " + std::to_string(value) + " for " + quoted(item);
        add(PatchProblem::error, plug_place(p),
            quoted(text) + " is not a number: a list value is given by its number" +
                (hint.empty() ? (values.empty() ? std::string() : " (" + list_sample(values) + ")") : hint));
      } else if (!values.empty() && !values.has_value(v)) {
        add(PatchProblem::error, plug_place(p), std::to_string(v) + " is not in its list (" + list_sample(values) + ")");
      }
      break;
    }
    default:
      break;
  }
}

void Checker::line(const CLine2& l) {
  const CPlug2* from = l.from_plug;
  const CPlug2* to = l.to_plug;
  if (!from || !to || !from->IsDeclared() || !to->IsDeclared()) return;  // the reader and builder see to those
  int a = DR_OUT, b = DR_IN;
  try {
    a = from->GetDirection();
    b = to->GetDirection();
  } catch (const std::exception&) {
    return;
  }
  const std::string where = "the line from " + plug_place(*from) + " to " + plug_place(*to);
  // Checked first, so a container-IO end gives only this warning, whatever the other end is.
  if (a == DR_CONTAINER_IO || b == DR_CONTAINER_IO) {
    add(PatchProblem::warning, where, "one end is a container plug paired with nothing: the line carries nothing");
  } else if (is_input(a) && b == DR_OUT) {
    add(PatchProblem::error, where, "runs from an input to an output: write it the other way round");
  } else if (is_input(a) && is_input(b)) {
    add(PatchProblem::error, where, "joins two inputs: a line runs from an output to an input");
  } else if (a == DR_OUT && b == DR_OUT) {
    add(PatchProblem::error, where, "joins two outputs: a line runs from an output to an input");
  }
}

void Checker::top_container(const CContainer& top) {
  int outputs = 0, fed = 0;
  for (std::size_t i = 0; i < top.PlugCount(); ++i) {
    const auto* p = dynamic_cast<const CPlugIO2*>(top.PlugAt(i));
    if (!p || p->io_direction != DR_OUT) continue;
    ++outputs;
    // An output counts as fed when its partner plug has at least one line. Example: two outputs
    // whose partners have no lines give outputs 2, fed 0 and the silent warning.
    if (p->partner && !p->partner->lines.empty()) ++fed;
  }
  if (outputs == 0)
    add(PatchProblem::warning, describe_module(top),
        "the top container has no outputs: the plug-in puts out neither sound nor MIDI");
  else if (fed == 0)
    add(PatchProblem::warning, describe_module(top),
        "nothing inside the top container reaches its outputs: the plug-in is silent");
}

}  // namespace

std::string describe_module(const CUG& m) {
  std::string text = "module " + quoted(m.GetTitle());
  // An unresolved type falls back to the stored name. Example: title "Osc", type "Oscillator" and
  // parent "Main" give module "Osc" (Oscillator) in "Main"; the bracket is dropped when type and
  // title match.
  const std::string type = m.type ? m.TypeName() : m.unresolved_type_name;
  if (type != m.GetTitle()) text += " (" + type + ")";
  if (m.parent) text += " in " + quoted(m.parent->GetTitle());
  return text;
}

std::vector<PatchProblem> check_patch(const CContainer& root) {
  std::vector<PatchProblem> out;
  Checker checker(out);
  checker.container(root);
  // Only the root's first child container is checked as the top container.
  for (std::size_t i = 0; i < root.ChildCount(); ++i)
    if (auto* top = dynamic_cast<const CContainer*>(root.ChildAt(i))) {
      checker.top_container(*top);
      break;
    }
  return out;
}

std::string patch_problems_message(const std::vector<PatchProblem>& problems, std::size_t max_lines) {
  if (problems.empty()) return {};
  std::string text = problems.size() == 1 ? "This patch will not play as written:\n"
                                          : "This patch will not play as written (" +
                                                std::to_string(problems.size()) + " problems):\n";
  std::size_t shown = 0;
  for (const PatchProblem& p : problems) {
    // Example: five problems with max_lines 3 give the "(5 problems)" header, three items and "...
    // and 2 more."; max_lines 0 lists none.
    if (shown == max_lines) break;
    text += "- " + p.text() + "\n";
    ++shown;
  }
  if (shown < problems.size()) text += "... and " + std::to_string(problems.size() - shown) + " more.\n";
  return text;
}

}  // namespace mv
