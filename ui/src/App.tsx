import { useEffect } from "react";
import { TitleBar } from "./TitleBar";
import { WelcomeScreen } from "./WelcomeScreen";
import {
  chooseAndOpenRepository,
  loadBootstrap,
  openRepository,
  useWelcome,
} from "./welcome_store";

export function App() {
  const welcome = useWelcome();
  useEffect(() => {
    void loadBootstrap();
  }, []);
  return (
    <div className="app">
      <TitleBar repository={welcome.current} />
      <WelcomeScreen
        welcome={welcome}
        onOpen={() => void chooseAndOpenRepository()}
        onOpenRecent={(path) => void openRepository(path)}
      />
    </div>
  );
}
