import { mount } from "svelte";
import "./styles/base.css";
import "./styles/fonts";
import App from "./App.svelte";
import { installTransport } from "./commands/install-transport";

installTransport();

// TODO(lead): install the host transport here (installTransport from ./commands/install-transport)
// once it is in main; until then the page runs without a bridge and shows the built-in sample.

const app = mount(App, { target: document.getElementById("app")! });

export default app;
