// The widget a parameter gets on a panel when nothing more particular is
// made for it (generic_parameter::CreatePanelControl): a drop-down list or
// an edit box with a spin button for choices, a small toggle button for a
// flag, a small knob, an edit box, or a label for a value that cannot be
// edited.
#pragma once

namespace mv {

class CVisualOb;
class generic_parameter;

// The parameter's default widget (or group of widgets), added to `parent`
// as a temporary child when a parent is given; null for MIDI.
CVisualOb* CreateDefaultWidget(generic_parameter& parameter, CVisualOb* parent);

// Data type 7: a value shown with a small knob.
constexpr int kDataTypeKnob = 7;

}  // namespace mv
