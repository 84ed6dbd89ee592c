// The page's answer to what the game's libraries ask of the browser (linked with --js-library).
mergeInto(LibraryManager.library, {
  // SDL sizes the canvas' drawing buffer as its CSS size times this ratio: lumo.js gives the
  // screen's pixel ratio, capped where the picture would get more pixels than its art has.
  emscripten_get_device_pixel_ratio: function () {
    return Module.lumoPixelRatio();
  },
});
