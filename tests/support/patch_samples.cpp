/*
 * Builds patches in memory through the document model's object factory. add makes an object from a
 * type name, checks that it has the expected class, titles it if it is a module, and passes
 * ownership to its container while returning a raw pointer for further setup. sample_patch fills a
 * header, an embedded file, a skin and a root container with objects of many kinds, lines between
 * them and a sub-container. generated_patch builds chains whose length follows the requested
 * module count. Titles and program values of connected controls are set only after their lines are
 * made.
 */
#include "support/patch_samples.h"

#include "document/control.h"
#include "document/line.h"
#include "document/module_records.h"
#include "document/panel_objects.h"
#include "document/plug.h"
#include "engine/module_registry.h"
#include "tools/patchwriter/png_encoder.h"

namespace mv::test {

namespace {

// When the factory's object is not a T, it is discarded and null is returned, so every type name
// used here must produce a T. The returned pointer stays valid because the container now owns the
// object.
template <class T>
T* add(CContainer& c, const std::string& type, const std::string& title) {
  std::unique_ptr<CDocOb> object = create_document_object(type);
  auto* typed = dynamic_cast<T*>(object.get());
  if (!typed) return nullptr;
  if (auto* module = dynamic_cast<CUG*>(typed)) module->title = title;
  c.AddChild(std::move(object));
  return typed;
}

// The static_cast is unchecked, so this relies on the factory producing a CContainer for
// "Container".
std::unique_ptr<CContainer> new_root() {
  std::unique_ptr<CDocOb> object = create_document_object("Container");
  std::unique_ptr<CContainer> root(static_cast<CContainer*>(object.release()));
  root->title = "Main";
  return root;
}

}  // namespace

PatchContents sample_patch() {
  PatchContents p;
  p.header.title = "Sample";
  p.header.unique_id_text = "Smpl";
  p.header.about_text = "A patch of every kind";
  p.header.panel_width = 400;
  p.header.panel_height = 300;
  p.header.option_flags = 1 | 2;
  p.header.program_count = 8;
  p.header.vendor_text = "Morvatone Tests";
  p.header.product_text = "Sample Synth";
  p.embedded_files.push_back(std::make_unique<imbedded_file>("notes.txt", std::vector<std::uint8_t>{1, 2, 3, 250}));

  auto skin = std::make_unique<SkinInfo>("Chrome", 0);
  auto knob = std::make_shared<CSkinBitmap>();
  knob->name = "knob";
  knob->width = 4;
  knob->height = 2;
  // Eight pixels for the 4 by 2 image; only the fourth has a nonzero top byte.
  for (std::uint32_t i = 0; i < 8; ++i) knob->pixels.push_back(0x00102030u * i | (i == 3 ? 0xFF000000u : 0));
  skin->bitmaps.push_back(knob);
  auto strip = std::make_shared<CAnimBitmap>();
  strip->name = "strip";
  strip->width = 32;
  strip->height = 64;
  // A single-colour 32 by 64 image holds two 32 by 32 frames, so last_frame 1 is the second frame.
  strip->png = encode_png(std::vector<std::uint32_t>(32 * 64, 0x00808080u), 32, 64);
  strip->frame_size = {32, 32};
  strip->last_frame = 1;
  strip->anim_mode = 3;
  skin->bitmaps.push_back(strip);
  auto font = std::make_unique<SkinFontInfo>();
  font->category = "tty";
  font->face = "Courier New";
  font->size = 11;
  font->colour = 0x00FF00;
  skin->fonts.push_back(std::move(font));
  p.skins.push_back(std::move(skin));

  std::unique_ptr<CContainer> root = new_root();
  root->skin_name = "Chrome";
  root->panel_rect = {0, 0, 400, 300};
  root->SetPatchName(3, "Lead");
  root->LoadCurrentPatch(3);

  auto* vca = add<CUG>(*root, "VCA", "Amp");
  vca->structure_rect = {100, 40, 160, 90};
  auto* slider = add<Ctl_Slider>(*root, "Slider", "Cutoff");
  // Connected first: a control adopts the name and value of the plug it feeds.
  slider->PlugAt(6)->Connect(vca->PlugAt(1));
  // This restores the title the connection replaced. The program values then fill all 128 programs
  // with 0, 0.5, up to 63.5.
  slider->title = "Cutoff";
  for (int i = 0; i < 128; ++i) slider->SetPatchDouble(i, i * 0.5);
  slider->panel_rect = {10, 10, 60, 110};
  slider->hint = "Filter cutoff";
  slider->parameter_id = 7;
  auto* combo = add<Ctl_Combo>(*root, "List Entry", "Wave");
  combo->SetPatchInt(2, 3);
  auto* text = add<Ctl_Text>(*root, "Text Entry", "File");
  text->SetPatchValueText(1, "b.wav");
  vca->PlugAt(3)->SetValueText("2");

  // A sub-container whose inside VCA feeds its wall plug.
  auto* inner = add<CContainer>(*root, "Container", "Voice");
  auto* inner_vca = add<CUG>(*inner, "VCA", "Inner Amp");
  CUG* io = inner->GetIoModule();
  // The inner VCA's plug 2 feeds the IO module's plug 0, and the container's own plug 0 feeds the
  // outer VCA's plug 0.
  inner_vca->PlugAt(2)->Connect(io->PlugAt(0));
  inner->PlugAt(0)->Connect(vca->PlugAt(0));

  auto* vst = add<Ctl_VST_Plugin>(*root, "VST Plugin", "Synth");
  vst->library_name = "synth.dll";
  vst->stored_unique_id = 0x41424344;
  vst->parameter_count = 3;
  vst->program_count = 2;
  vst->current_program = 1;
  // Each of the two programs carries one value per parameter, matching parameter_count 3.
  vst->programs = {{"One", {0.0f, 0.5f, 1.0f}, {}}, {"Two", {1.0f, 0.5f, 0.25f}, {}}};
  // One controller entry per parameter.
  vst->controller_assignments = {7, -1, 74};
  auto* steps = add<CStepSeq2>(*root, "Step Sequencer", "Steps");
  steps->tempo = 133.0f;
  steps->patterns[0][3].note = 60;
  auto* drums = add<CDrumSeq>(*root, "Drum Sequencer", "Drums");
  drums->chain_mode = true;
  add<CLED>(*root, "obs1", "Old LED")->panel_rect = {1, 2, 3, 4};
  add<Ctl_Keyboard2>(*root, "KeyBoard", "Keys")->panel_rect = {0, 200, 300, 260};
  add<Ctl_PatchSel>(*root, "Patch Select", "Programs");

  auto* box = add<CPanelBox2>(*root, "Panel Group", "");
  box->caption = "Filter";
  auto* tabs = add<CTabBox>(*root, "Tabbed Box", "");
  // The tab box holds the slider by raw pointer, which is valid because root owns the slider.
  tabs->assignments.emplace_back(slider, 1);
  auto* portal = add<CPortal>(*root, "Sub Panel", "");
  portal->target_name = "Voice";
  auto* image = add<control_ob_bitmap>(*root, "Image", "Logo");
  image->target = slider;
  image->panel_rect = {5, 5, 50, 50};

  // These two objects are made directly, not through the factory, and added without add, so they
  // get no module title.
  auto plugin = std::make_unique<CPlugin>();
  plugin->title = "From a plug-in";
  plugin->plugin_file = "extra.mvp";
  root->AddChild(std::move(plugin));
  auto old_steps = std::make_unique<CStepSeq>();
  old_steps->patterns = {{{1, 2, 3, 4}}, {}};
  old_steps->tail = {9};
  root->AddChild(std::move(old_steps));

  p.root = std::move(root);
  return p;
}

// The kind cycles through slider, VCA and level adjuster. A slider has no input here, so each
// slider starts a new chain. With 5 modules the chains are Slider 0 → VCA 1 → Level 2 and Slider 3
// → VCA 4. A VCA takes its input on plug 1 and a level adjuster on plug 0; both give output on
// plug 2, and a slider on plug 6.
PatchContents generated_patch(int modules) {
  PatchContents p;
  p.header.title = "Generated";
  std::unique_ptr<CContainer> root = new_root();
  CPlug2* previous_out = nullptr;
  std::vector<std::pair<Ctl_Slider*, std::string>> sliders;
  for (int i = 0; i < modules; ++i) {
    const int kind = i % 3;
    const std::string n = std::to_string(i);
    if (kind == 0) {
      auto* slider = add<Ctl_Slider>(*root, "Slider", "Slider " + n);
      // The title is saved before any line is made, since connecting replaces it.
      sliders.emplace_back(slider, slider->title);
      previous_out = slider->PlugAt(6);
    } else {
      auto* module = add<CUG>(*root, kind == 1 ? "VCA" : "Level Adj", (kind == 1 ? "VCA " : "Level ") + n);
      if (previous_out) previous_out->Connect(module->PlugAt(kind == 1 ? 1 : 0));
      previous_out = module->PlugAt(2);
    }
  }
  // After the lines: a connected control adopts the plug it feeds.
  for (auto& [slider, title] : sliders) {
    slider->title = title;
    // The 128 program values run from 0.00 to 1.27.
    for (int k = 0; k < 128; ++k) slider->SetPatchDouble(k, k * 0.01);
  }
  p.root = std::move(root);
  return p;
}

}  // namespace mv::test
