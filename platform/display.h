#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/image_chooser.h"
#include "platform/text_layout.h"
#include "platform/types.h"

namespace zq {

class Stage;
class Group;

enum class Kind { Group, Image, Text, Rect, Button };
const char* kindName(Kind kind);

// How a screen reader meets an object (platform/accessibility.h reads the tree with it).
struct Speech {
  // Words said instead of the object's own: a button's name, or what an image shows.
  // Empty: a button takes the texts drawn over it, a text its own words, an image nothing.
  std::string name;
  bool hidden = false;   // never read: its words are already part of a button's name
  bool live = false;     // announced when it comes into view and whenever its words change
  bool heading = false;  // a title a reader can jump to
};

// A retained display object. Positions are the centre of the object in its parent's
// coordinates, in content units; a group's position offsets its children.
class DisplayObject {
 public:
  DisplayObject(Stage& stage, Kind kind);
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  ObjectId id() const { return id_; }
  Kind kind() const { return kind_; }
  Stage& stage() const { return stage_; }
  Group* parent() const { return parent_; }

  // Moves the object to the top of its parent's children.
  void toFront();
  // Takes the object out of the tree. It is destroyed once the running handler returns, so a
  // button may remove itself from its own handler.
  void removeSelf();

  // Centre in content coordinates, taking every enclosing group's offset into account.
  Point globalCentre() const;
  // Hidden when it or any group around it is hidden.
  bool effectivelyVisible() const;
  // The drawn rectangle in content coordinates.
  Rect bounds() const;
  bool contains(Point global) const { return bounds().contains(global); }

  std::string name;
  double x = 0, y = 0;
  double width = 0, height = 0;
  double alpha = 1;
  double scale = 1;
  bool visible = true;
  std::optional<Color> tint;
  Speech speech;

 private:
  friend class Group;
  Stage& stage_;
  Kind kind_;
  ObjectId id_;
  Group* parent_ = nullptr;
};

// Whether an image whose file is missing says so on stderr as it is made: one that is drawn only
// when another picture cannot be, keeps quiet.
enum class IfMissing { Say, Quiet };

// An image file drawn at a size in content units. `file` is the name asked for; `loadedFile`
// is the file chosen (with its "@2x" suffix on dense screens), empty when neither exists.
class Image : public DisplayObject {
 public:
  Image(Stage& stage, std::string file, Kind kind = Kind::Image,
        IfMissing ifMissing = IfMissing::Say);
  const std::string& file() const { return file_; }
  const std::string& loadedFile() const { return loadedFile_; }
  // A file missing when the image was made is looked for again (files may have arrived since).
  // True when it is found now.
  bool findMissingFile();

  // Part of a backdrop: a picture that stays as it is while shown. Backdrop images next to each
  // other in a group are drawn as one opaque picture, laid over black in their order, made
  // once and copied with every frame after.
  bool backdrop = false;
  // The backdrop run this picture belongs to, baked ahead into one file: while the run still
  // holds the same pictures at the opacities they were baked at, it is drawn from that file
  // alone. Without it, or once they change, the run is laid together from its pictures.
  struct Baked {
    std::string file;          // as chosen, "@2x" or not
    double alpha = 1;          // this picture's opacity in it
    std::size_t pictures = 0;  // how many pictures it holds
  };
  std::optional<Baked> baked;

 private:
  std::string file_;
  std::string loadedFile_;
};

enum class TouchPhase { Began, Moved, Ended, Cancelled };

// An image push-button. Handlers: onPress (touch-down), onRelease (the finger lifts inside the
// button that took the touch-down), onEvent (every phase).
class Button : public Image {
 public:
  Button(Stage& stage, std::string face);
  bool enabled = true;
  std::function<void()> onPress;
  std::function<void()> onRelease;
  std::function<void(TouchPhase)> onEvent;
};

enum class Align { Left, Center, Right };

struct TextStyle {
  std::string font;
  int size = 40;
  int wrapWidth = 0;  // 0: one line per "\n"-separated line, no wrapping
  Align align = Align::Center;
  Color color{255, 255, 255};
  double lineSpacing = 1;  // times the font's own line height
};

class Text : public DisplayObject {
 public:
  Text(Stage& stage, TextStyle style, std::string text);
  const std::string& text() const { return text_; }
  void setText(std::string text);
  const TextStyle& style() const { return style_; }
  const std::vector<std::string>& lines() const { return lines_; }
  double lineHeight() const { return lineHeight_; }

 private:
  void layout();
  TextStyle style_;
  std::string text_;
  std::vector<std::string> lines_;
  double lineHeight_ = 0;
};

class RoundedRect : public DisplayObject {
 public:
  RoundedRect(Stage& stage, double radius, Color fill);
  double radius;
  Color fill;
  // A panel that swallows touches, so nothing under it can be touched.
  bool blocksTouches = false;
};

class Group : public DisplayObject {
 public:
  explicit Group(Stage& stage);
  ~Group() override;

  Group& addGroup();
  Image& addImage(std::string file, double x, double y, double width, double height,
                  IfMissing ifMissing = IfMissing::Say);
  Button& addButton(std::string face, double x, double y, double width, double height);
  Text& addText(TextStyle style, std::string text, double x, double y);
  RoundedRect& addRoundedRect(double x, double y, double width, double height, double radius,
                              Color fill, double alpha = 1);

  const std::vector<std::unique_ptr<DisplayObject>>& children() const { return children_; }
  // Removes every child now, and every timer and tween this group owns.
  void removeAll();

  // The topmost object of that name in this subtree, or null.
  DisplayObject* find(std::string_view name) const;
  // Every object of that name in this subtree, topmost first.
  void findAll(std::string_view name, std::vector<DisplayObject*>& out) const;
  template <class T>
  T* findAs(std::string_view name) const {
    return dynamic_cast<T*>(find(name));
  }

 private:
  friend class DisplayObject;
  template <class T>
  T& adopt(std::unique_ptr<T> child);
  std::unique_ptr<DisplayObject> detach(DisplayObject& child);
  std::vector<std::unique_ptr<DisplayObject>> children_;
};

// The root of the display tree: the scene layer with one view per loaded scene, and the
// free-standing overlay layer above it. Keeps the registry of live objects.
class Stage {
 public:
  Stage();
  ~Stage();

  Group& sceneLayer() { return *sceneLayer_; }
  Group& overlayLayer() { return *overlayLayer_; }
  const Group& overlayLayer() const { return *overlayLayer_; }
  const Group& root() const { return *root_; }
  // The next screen's backdrop, as the screen showing now expects it, and the other pictures it
  // draws first, where it draws them: pictures never drawn, named so a host can make them (the
  // backdrop laid together) while nothing moves and the switch starts from them.
  Group& ahead() { return *ahead_; }
  const Group& ahead() const { return *ahead_; }
  // Whether the next screen comes in alone: the screen showing now is no longer drawn from the
  // switch's first frame (no cross-fade over it), so the two are never drawn together.
  bool aheadComesAlone() const { return aheadComesAlone_; }
  void setAheadComesAlone(bool alone) { aheadComesAlone_ = alone; }

  DisplayObject* find(ObjectId id) const;
  bool alive(ObjectId id) const { return find(id) != nullptr; }

  void setMeasurer(TextMeasurer* measurer) { measurer_ = measurer; }
  TextMeasurer& measurer() { return measurer_ ? *measurer_ : fallbackMeasurer_; }
  void setImageChooser(ImageChooser chooser) { images_ = std::move(chooser); }
  ImageChooser& images() { return images_; }
  // Files have arrived in the asset folder: every image shown, or named ahead, whose file was
  // missing looks for it again, and so does every image made from now on. True when one of
  // them found its file.
  bool filesArrived();

  // Called when an object dies, so its timers and tweens die with it.
  std::function<void(ObjectId)> onDestroyed;

  void bury(std::unique_ptr<DisplayObject> object);
  void flushGraveyard();

 private:
  friend class DisplayObject;
  ObjectId registerObject(DisplayObject* object);
  void unregisterObject(ObjectId id);

  ObjectId nextId_ = 1;
  std::unordered_map<ObjectId, DisplayObject*> live_;
  std::vector<std::unique_ptr<DisplayObject>> graveyard_;
  ApproximateMeasurer fallbackMeasurer_;
  TextMeasurer* measurer_ = nullptr;
  ImageChooser images_;
  std::unique_ptr<Group> root_;
  std::unique_ptr<Group> ahead_;
  bool aheadComesAlone_ = false;
  Group* sceneLayer_ = nullptr;
  Group* overlayLayer_ = nullptr;
};

}  // namespace zq
