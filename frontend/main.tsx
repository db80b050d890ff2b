import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./app/App";
import { refuseDrops } from "./app/refusedDrops";
import "./styles.css";

// From the first moment the page runs, before any screen shows.
refuseDrops(document);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
