import { mount } from "svelte";
import "./styles/base.css";
import "./styles/fonts";
import App from "./App.svelte";
import { installTransport } from "./commands/install-transport";

installTransport();

const app = mount(App, { target: document.getElementById("app")! });

export default app;
