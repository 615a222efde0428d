// JavaScript the game's wasm links against. SDL's audio resumes the browser's audio context on
// the first touch through autoResumeAudioContext, and calls back through dynCall; both are
// pulled in here because nothing else asks for them.
mergeInto(LibraryManager.library, {
  zq_web_keep_audio_helpers__deps: ['$autoResumeAudioContext', '$dynCall'],
  zq_web_keep_audio_helpers: function () {},
});
