// Entry of /static/recorder/recorder.min.js: the web-audio recorder library (recorder-core)
// with the PCM encoder the speech engine streams with, defining the global Recorder.

import Recorder from 'recorder-core'
import 'recorder-core/src/engine/pcm'

// The library reports each page that records to an outside counter unless this is empty;
// the client talks to its own services only.
Recorder.TrafficImgUrl = ''
