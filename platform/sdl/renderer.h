#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/engine.h"
#include "platform/sdl/backdrop.h"
#include "platform/sdl/byte_cache.h"
#include "platform/sdl/fonts.h"
#include "platform/sdl/picture_decoder.h"
#include "platform/sdl/sdl_pixels.h"

namespace zq {

// Draws the display tree into an SDL renderer, letterboxed into the output size. Used by the
// window and by offscreen screenshots.
//
// Every texture is made at the pixel size it is drawn at, so each frame is plain copies: images
// are scaled once when first drawn at a size (and again when the window changes it), opaque
// ones are copied without blending, text is rendered at its pixel size, and rounded panels are
// filled rectangles with one cached circle for their corners. A screen's backdrop (its run of
// backdrop images) is laid into one opaque texture of what the screen shows of it; the next
// screen's, which the screen names ahead, is laid while nothing moves (prepareAhead).
// An image's textures go once no object in the tree shows that file any more and the next
// screen does not name it among its first pictures, and a size of it once a frame draws or
// names another size of it but not that one; a backdrop's once a frame does not draw it; texts
// not on screen go once the text cache is over its byte budget.
//
// What cannot be drawn is a placeholder, and the game goes on. A file that cannot be read or
// decoded is said once on stderr and stays a placeholder. A texture SDL cannot make (out of
// memory, say) is said once as that, is a placeholder in that frame, and is tried again in the
// next one (see missedTextures()).
class Renderer {
 public:
  Renderer(SDL_Renderer* renderer, std::string assetDir, FontSet& fonts);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void draw(Engine& engine);

  // The next screen's backdrop (the stage's ahead group), made now when it is named and not
  // held: a host calls it while nothing moves, so the switch to that screen starts from a
  // ready picture instead of decoding in its first frame; where a backdrop over an opaque
  // picture is drawn as its pictures, those pictures are made at the size the screen draws
  // them. The backdrop first; in later calls, the other pictures named there, each at the size
  // it is named at, its texts' lines and its panels' corners, a slice a call (kAheadSliceMs).
  // Each picture is tried once. What is made stays while it is named there. True when it did
  // work.
  bool prepareAhead(const Engine& engine);
  // Whether prepareAhead has work to do (the renderer's own shader programs to link first, on
  // one that links them as first used; see linkPrograms).
  bool aheadPending(const Engine& engine) const;
  // Where the host has a decoder that works away from the thread that draws (the page's), the
  // next screen's opaque pictures are made by it: prepareAhead then hands a picture over, or
  // takes a ready one, and never decodes in the pass; each pass holds the thread for no more
  // than a texture's upload. A picture the decoder cannot make is made the ordinary way.
  void decodeAheadWith(std::unique_ptr<PictureDecoder> decoder);
  // Such a decoder may have begun a backdrop of one opaque picture before the game asked (the
  // page decodes the start screen's while the code compiles): the first such backdrop a frame
  // lays is taken from it when it is that picture, cut as the frame shows it, instead of
  // decoded here. Whether that picture is still being decoded, for a first frame that waits.
  bool earlyBackdropComing() const;

  // Bytes of pixels held in each cache, for tests and measurements.
  std::size_t imageBytes() const { return images_.bytes() + backdrops_.bytes(); }
  std::size_t textBytes() const { return texts_.bytes(); }
  std::size_t backdropBytes() const { return backdrops_.bytes(); }
  // Backdrops laid inside a frame (not ahead of it), for tests and measurements.
  std::size_t backdropsLaidInFrames() const { return backdrops_.made() - laidAhead_; }
  // Textures of image files made so far (not backdrops nor texts), for tests and measurements.
  std::size_t imagesMade() const { return imagesMade_; }
  // Textures of lines of text made so far, for tests and measurements.
  std::size_t textsMade() const { return textsMade_; }
  // Whether a texture of this image file (at any size) is held.
  bool holdsImage(const std::string& file) const;
  // Whether the last frame drew a placeholder for a texture SDL could not make: the host then
  // draws the next frame even when nothing changed, so the texture is tried again.
  bool missedTextures() const { return missedTextures_; }
  // Pixels the last frame wrote (copies and fills, whether blended or not), for tests and
  // measurements: a frame's fill.
  std::uint64_t filledPixels() const { return filledPixels_; }

  // Texts not on screen are kept while the text cache holds at most this much.
  static constexpr std::size_t kTextBudget = 256u << 10;
  // What one pass between frames spends making the next screen's small things (its texts,
  // buttons and icons) before it leaves the rest to the passes after it.
  static constexpr double kAheadSliceMs = 8;
  // Tests set another slice: 0 makes one thing a pass (a glyph, a line, a picture).
  void setAheadSlice(double ms) { aheadSliceMs_ = ms; }
  // Without the decoder that lays JPEGs straight in (the browser build), every picture needs
  // full-size buffers of its own on the way, in the page's own memory, and that memory stays
  // the page's: a backdrop over an opaque picture is then drawn as its pictures, textures that
  // live outside that memory and share env1 among the screens. Tests set it either way.
  void drawBackdropsOverOpaqueAsPictures(bool apart) { picturesOverOpaque_ = apart; }
  // Where the renderer turns planar textures into colour itself and renders into textures (a
  // GPU's, outside the browser), the backdrop of a screen that fades in over this one is laid
  // ahead as a planar texture (BackdropCache::layPlanar), 1.5 bytes a pixel, drawn so through the
  // fade, and made plain once nothing moves. Tests set it either way.
  void layBackdropsAheadPlanar(bool planar) { aheadPlanar_ = planar; }
  // Where a backdrop is drawn as its pictures and the renderer renders into textures on a GPU
  // (the page's), a backdrop whose pictures are all made is drawn once into a plain texture of
  // what the screen shows of it, between frames, and every frame after copies that one texture
  // instead of copying one picture and blending the next over it; its pictures then go unless
  // something else still draws them. Tests set it either way.
  void composeBackdropPictures(bool compose) { composeApart_ = compose; }
  // What an opaque panel drawn later covers is left out (the default); tests draw it too.
  void leaveOutWhatPanelsCover(bool leaveOut) { leaveOutCovered_ = leaveOut; }

  // Images still shown somewhere in the tree, but not drawn lately (a button drawn at an older
  // size), are kept while the image cache holds at most this much.
  static constexpr std::size_t kImageBudget = 48u << 20;

  // An opaque panel or picture is left to cover what is drawn under it when it hides at least
  // this share (one in kCoverShare) of the content area.
  static constexpr int kCoverShare = 64;

 private:
  struct Frame {
    double scale, offsetX, offsetY;
    Ms now;
    SDL_Rect clip;  // the content area on the screen
  };
  // An image or a line of text as a texture at the size it is drawn at.
  struct Cached {
    UniqueTexture texture;
    int w = 0, h = 0;
    bool opaque = false;
    SDL_Rect part{};  // the pixels held, within the drawn rectangle
    SDL_Rect core{};  // of a picture with transparent pixels, its opaque middle (opaqueCore)
  };

  // A backdrop to make ahead: its layers and what the screen shows of it.
  struct AheadBackdrop {
    std::vector<Layer> layers;
    SDL_Rect shown{};
    SDL_Rect clip{};  // the content area on the screen, outside which nothing shows
  };

  Frame frameFor(const Engine& engine, int outW, int outH) const;
  // Whether a run of these backdrop layers is drawn as its pictures, not laid into one.
  bool drawnAsPictures(const std::vector<Layer>& layers) const;
  std::optional<AheadBackdrop> aheadBackdrop(const Engine& engine) const;
  // Whether a run of these layers is drawn as its pictures this frame: drawn apart, and not
  // composed into one texture yet (composeApart).
  bool drawnApartNow(const std::vector<Layer>& layers, const SDL_Rect& shown) const;
  // A backdrop drawn apart whose pictures are all made, to be composed between frames: the
  // current screen's (drawn in the last frame) first, then the next screen's.
  std::optional<AheadBackdrop> composeCandidate(const Engine& engine) const;
  // Draws the pictures of `backdrop` into one plain texture held as its backdrop from now on,
  // then lets go of the pictures nothing else draws. Where the texture cannot be made or rendered
  // into, its pictures are drawn as before, and it is not tried again.
  void composeApart(const Engine& engine, const AheadBackdrop& backdrop);
  // Another picture the next screen draws first: its file and its size in pixels.
  struct AheadPicture {
    std::string file;
    int w = 0, h = 0;
  };
  // A line of text the next screen draws first, at the pixel size it draws it.
  struct AheadText {
    std::string font;
    int pixelSize = 0;
    Color color;
    std::string line;
    std::string key;
  };
  // What the next screen draws first besides its backdrop, found in one walk of what it named:
  // its pictures, its lines of text and its panels' corners' radii, in pixels.
  struct NamedAhead {
    std::vector<AheadPicture> pictures;
    std::vector<AheadText> texts;
    std::vector<int> corners;
  };
  NamedAhead namedAhead(const Engine& engine) const;
  bool textAheadPending(const AheadText& text) const;
  // The next screen's pictures other than its backdrop, its texts and its panels' corners, a
  // slice of them a pass. True when it made one.
  bool prepareSmallAhead(const Engine& engine);
  // Texts made before the font set read its faces again (the page's fonts arrive after its
  // first screen) go, and so does the list of those that could not be made.
  void followFaces();
  bool backdropAheadPending(const Engine& engine) const;
  bool pictureAheadPending(const AheadPicture& picture) const;
  // A picture with the decoder: an image made at w x h, or a backdrop of one opaque layer.
  struct Decoding {
    std::string file;
    int w = 0, h = 0;
    SDL_Rect part{};              // of an image, the pixels kept, within its w x h
    std::vector<Layer> backdrop;  // empty for an image
    SDL_Rect shown{};
  };
  // Hands the next picture of `ahead` that is not held to the decoder: false when there is none
  // it may take (then the ordinary way makes them).
  bool beginDecoding(const AheadBackdrop& ahead);
  // Takes the decoder's picture once it is ready: false while it is still being decoded.
  bool takeDecoded();
  // The decoder's early picture as this backdrop, when it is that: false when it is not (or
  // there is none), and the backdrop is laid here.
  bool takeEarlyBackdrop(const std::vector<Layer>& layers, const SDL_Rect& shown);
  void drawGroup(Engine& engine, const Group& group, double opacity, const Frame& frame);
  // The opaque panels of this frame, in drawing order, and the pixels each replaces.
  void collectCovers(Engine& engine, const Group& group, double opacity, const Frame& frame);
  std::optional<SDL_Rect> hiddenBy(const DisplayObject& object, double opacity,
                                   const Frame& frame) const;
  // Whether the object is one of the panels still to come.
  bool isCover(const DisplayObject* object) const;
  // Every copy and fill of a frame goes through these: counted, and left out where a panel
  // still to come replaces its pixels.
  void copy(SDL_Texture* texture, const SDL_Rect* from, const SDL_Rect& to);
  void fill(const SDL_Rect* rects, int count);
  template <typename Draw>
  void aroundCovers(const SDL_Rect& to, Draw draw, std::size_t from = 0);
  void count(const SDL_Rect& to);
  void drawObject(const DisplayObject& object, double opacity, const Frame& frame);
  // Clears the content area to black before the frame's first drawing into it, unless that is
  // an opaque picture over exactly all of it (`opaque`).
  void clearContent(const Frame& frame, const SDL_Rect* opaque);
  void drawImage(const Image& image, double opacity, const SDL_Rect& dst);
  // How a run of backdrop images is drawn this frame: its layers as one picture, each as a
  // picture of its own, or nothing but the placeholders of those that cannot be read.
  struct BackdropPlan {
    enum Kind { Picture, AsPictures, Nothing } kind = Picture;
    std::vector<Layer> layers;
    std::vector<const Image*> drawn;    // one a layer
    std::vector<const Image*> missing;  // drawn as placeholders over it
    SDL_Rect shown{};                   // what the screen shows of it
  };
  BackdropPlan planBackdrop(const std::vector<const Image*>& run, const Frame& frame) const;
  // Marks as used in this frame the backdrops that drawing `group` will draw.
  void keepBackdropsDrawnIn(const Group& group, const Frame& frame);
  // Hands the allocator's free pages back to the system.
  void giveBackFreedMemory();
  // A picture at full opacity in pieces: its opaque core copied, the pixels around it blended.
  void drawAroundCore(const Cached& cached, const SDL_Rect& to);
  // Whether the object belongs to a run of backdrop images drawn as one picture.
  bool inBackdrop(const DisplayObject& object) const;
  // The visible pictures of the run of backdrop images in `group` that starts at `at`, which is
  // moved past the run.
  std::vector<const Image*> backdropRun(const Group& group, std::size_t& at) const;
  // Draws a run of backdrop images as one picture, made the first time. False when one of them
  // could not be read: it is then left out of runs from now on.
  // A black panel straight after the run (`panel`), entirely over it, is drawn with it
  // (`panelDrawn`) when the backdrop is drawn opaque.
  bool drawBackdrop(const std::vector<const Image*>& run, double opacity, const Frame& frame,
                    const RoundedRect* panel, bool& panelDrawn);
  // The backdrop's copy with a black translucent panel over it, drawn as the picture darkened
  // where the panel is. False, having drawn nothing, when the panel is not such a one.
  bool drawUnderDarkPanel(SDL_Texture* backdrop, const SDL_Rect& shown, const RoundedRect& panel,
                          double opacity, const Frame& frame);
  void drawCorners(const SDL_Rect& dst, int radius, Color fill, Uint8 alpha);
  void drawText(const Text& text, double opacity, const Frame& frame);
  static int textPixelSize(const Text& text, const Frame& frame);
  // A panel's corner radius in pixels as it is drawn at `dst`.
  static int cornerRadius(const SDL_Rect& dst, double radiusPx);
  void drawRoundedRect(const RoundedRect& rect, double opacity, const SDL_Rect& dst,
                       double radiusPx);
  void drawPlaceholder(const SDL_Rect& dst, double opacity);
  const Cached* imageTexture(const std::string& file, int w, int h);
  // An image file's texture at w x h, made now; null when it cannot be, with the file put
  // among those that failed, or the texture's failure said.
  std::optional<Cached> makeImageTexture(const std::string& file, int w, int h);
  const Cached* textTexture(const std::string& font, int pixelSize, Color color,
                            const std::string& line);
  SDL_Texture* cornerTexture(int radius);
  SDL_Rect toPixels(const DisplayObject& object, const Frame& frame) const;
  void collectFiles(const Group& group);
  // Links every shader program a frame can draw with, by drawing each kind of thing once into a
  // texture of 2 x 2 pixels; a host calls it between frames (through prepareAhead).
  void linkPrograms();
  void evict();
  // A file that cannot be read or decoded: said once, drawn as a placeholder from now on.
  void fileFailed(const std::string& file, const std::string& path);
  // A texture SDL could not make (out of memory, say): said once until one is made again for
  // the same pictures; this frame draws placeholders, and the next frame tries again.
  void textureFailed(const std::string& what, int w, int h);
  void textureMade(const std::string& what, int w, int h);

  SDL_Renderer* renderer_;
  std::string assetDir_;
  FontSet& fonts_;
  // Keyed by file and drawn pixel size: "file|WxH".
  ByteCache<Cached> images_;
  ByteCache<Cached> texts_;
  std::map<int, UniqueTexture> corners_;
  BackdropCache backdrops_;
  std::unordered_set<std::string> failed_;           // files that could not be read, said once
  std::unordered_set<std::string> textureFailures_;  // said, and not made since
  std::unordered_set<std::string> shownFiles_;
  std::size_t laidAhead_ = 0;
  std::size_t imagesMade_ = 0;
  std::string aheadTried_;  // the key of the last backdrop made ahead, or tried
  // The last backdrop drawn as its pictures, and the frame that drew it (composeCandidate).
  AheadBackdrop apartDrawn_;
  std::uint64_t apartDrawnIn_ = 0;
  std::unordered_set<std::string> composeTried_;    // backdrops composed, or tried
  std::unordered_set<std::string> picturesFailed_;  // other pictures named ahead, not made
  std::unordered_set<std::string> textsFailed_;     // texts named ahead that could not be made
  std::size_t textsMade_ = 0;
  double aheadSliceMs_ = kAheadSliceMs;
  // The line whose glyphs are being drawn ahead, and the byte its next glyph starts at.
  struct GlyphsAhead {
    std::string key;
    std::size_t at = 0;
  };
  GlyphsAhead glyphsAhead_;
  std::uint64_t facesSeen_ = 0;  // the font set's facesForgotten() the texts were made with
  std::unique_ptr<PictureDecoder> decoder_;
  std::optional<Decoding> decoding_;
  std::unordered_set<std::string> declined_;  // files the decoder could not make
  std::uint64_t frameNo_ = 0;
  struct Cover {
    const DisplayObject* object;
    SDL_Rect hides;
  };
  std::vector<Cover> covers_;     // this frame's, see collectCovers
  std::size_t coversPassed_ = 0;  // those drawn already
  const SDL_Rect* countWithin_ = nullptr;
  std::uint64_t filledPixels_ = 0;
  bool picturesOverOpaque_;
  bool software_ = false;
  bool aheadPlanar_ = false;
  bool composeApart_ = false;
  bool earlyAsked_ = false;  // the decoder's early picture asked for
  bool missedTextures_ = false;
  bool programsLinked_ = true;
  bool contentCleared_ = false;
  bool leaveOutCovered_ = true;
};

}  // namespace zq
