// The browser tests' entry: the page's own start-up, after the in-memory
// fake host has been installed from the preset the test gave. Imports run
// in order, so the fake is in place before any page module asks for a host.

import "./fakePreset";
import "../../../src/main";
