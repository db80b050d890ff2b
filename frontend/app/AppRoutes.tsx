import { Navigate, Route, Routes } from "react-router";
import { CompletedScreen } from "@/screens/CompletedScreen";
import { DemoScreen } from "@/screens/DemoScreen";
import { ExamScreen } from "@/exam/ExamScreen";
import { HomeScreen } from "@/screens/HomeScreen";
import { ManualScreen } from "@/screens/ManualScreen";
import { SettingsScreen } from "@/screens/SettingsScreen";

/**
 * Paths match whole, ignoring letter case, with trailing "/" allowed. Any other path is
 * replaced by "/" so Back never returns to it.
 */
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<HomeScreen />} />
      <Route path="/demo" element={<DemoScreen />} />
      <Route path="/exam" element={<ExamScreen />} />
      <Route path="/completed" element={<CompletedScreen />} />
      <Route path="/settings" element={<SettingsScreen />} />
      <Route path="/manual" element={<ManualScreen />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
