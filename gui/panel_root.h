// The panel root (CMyView): the visual object of a container in one view.
// It holds one visual object per document object of the container, follows
// the container's notifications (children added, removed or changed, skin
// changed), paints the skin's background under them and adds "About..." to
// the context menu when the patch has About text.
#pragma once

#include <list>
#include <memory>

#include "gui/visual_ob.h"

namespace mv {

class CContainer;
class CSkinBitmap;

// The window colour the background shows where no image covers it.
constexpr Colour kWindowColour = RGB_COLOUR(255, 255, 255);

class CMyView : public CPaintObject {
 public:
  CMyView(CContainer* container, int view_type);
  ~CMyView() override;

  std::unique_ptr<it_visual_ob> NewChildIterator() override { return std::make_unique<it_visual_ob_list>(children_); }
  void OnNotify(Notifier* notifier, int code, const NotifyArg& arg) override;
  int GetGridSize() const override { return 1; }
  SkinInfo* GetSkin() const override;
  int GetViewType() const override { return view_type_; }
  void OnChildClicked(CVisualOb*) override {}
  void OnChildReleased(CVisualOb*) override {}
  void PaintSelf(Canvas& canvas) override;
  void Open() override;
  void Close() override;
  void FillContextMenu(ContextMenu& menu, int x, int y) override;
  void OnCommand(int id, int x, int y) override;
  Size GetPreferredSize() override;

  CContainer* container() const { return container_; }
  // The visual object that shows a document object, or null.
  CVisualOb* VisualOf(const CDocOb* object);
  // The background image held (null without one).
  const CSkinBitmap* background() const { return background_.get(); }
  // The About text of the patch ("" when none).
  std::string AboutText() const;

 private:
  void LoadBackground();
  void WatchContainer(bool on);

  CContainer* container_;
  int view_type_;
  bool watching_ = false;
  std::list<CVisualOb*> children_;
  std::shared_ptr<CSkinBitmap> background_;
};

// Builds the panel view of a container: a root with one visual object per
// document object that has one for the view, added at the back in the
// container's child order. The caller adds it where it belongs.
std::unique_ptr<CMyView> BuildPanelView(CContainer* container, int view_type);

}  // namespace mv
